#include "import/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sorvek::import {

namespace {

const std::string kNotRegular =
    "Seçilen öğe normal bir dosya değil (klasör, aygıt, adlandırılmış boru veya soket); yalnızca normal dosyalar "
    "okunur.";

// 100000 → "100.000", as numbers are written in Turkish.
std::string grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
    return digits;
}

std::string too_large_sentence() {
    return "Dosya " + std::to_string(kMaxImportFileBytes / (1024 * 1024)) + " MB sınırından büyük.";
}

std::unexpected<ImportFileError> refused(std::string sentence) {
    return std::unexpected(ImportFileError{true, std::move(sentence)});
}

std::unexpected<ImportFileError> system_error(int error) {
    return std::unexpected(ImportFileError{false, std::strerror(error)});
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads to the end, at most `limit` bytes; one byte more than the cap tells a file that grew.
std::expected<std::string, ImportFileError> read_all(int fd, std::uint64_t expected_size) {
    constexpr std::uint64_t limit = kMaxImportFileBytes + 1;
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(std::min(expected_size + 1, limit)));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= limit) break;
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() * 2 + 4096, limit)));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > kMaxImportFileBytes) return refused(too_large_sentence());
    bytes.resize(filled);
    return bytes;
}

}  // namespace

std::expected<std::string, ImportFileError> read_import_file(const std::string& path) {
    // Without O_NONBLOCK, opening a pipe that nobody writes to waits for a writer forever, and
    // every later command waits behind it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int open_error = errno;
        // A socket cannot be opened at all; say what it is rather than the system's words.
        struct stat status{};
        if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return refused(kNotRegular);
        return system_error(open_error);
    }
    const Descriptor file(fd);
    struct stat status{};
    if (::fstat(file.get(), &status) != 0) return system_error(errno);
    if (!S_ISREG(status.st_mode)) return refused(kNotRegular);
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > kMaxImportFileBytes)
        return refused(too_large_sentence());
    // A regular file never blocks; reads on it go back to the ordinary mode.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return system_error(errno);
    return read_all(file.get(), static_cast<std::uint64_t>(status.st_size));
}

std::string import_file_sentence(std::string_view sentence, const ImportFileError& error) {
    std::string out(sentence);
    if (error.refused) {
        out += ' ';
        out += error.text;
    }
    return out;
}

std::string too_many_rows_sentence() { return "Dosya " + grouped(kMaxImportRows) + " satır sınırını aşıyor."; }

}  // namespace sorvek::import
