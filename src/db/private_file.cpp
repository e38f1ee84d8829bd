/*
 * Writes small files that only their owner may read, reads whole files into memory and flushes
 * folders to disk. Each function holds its descriptor in an Fd, so early returns close it too.
 */
#include "db/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sorvek {
namespace {

struct Fd {
    explicit Fd(int fd) : fd(fd) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // Two copies would close the same descriptor number twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int fd;
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part: 4 of 10 bytes written leaves 6 for the next round.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.fd < 0) return false;
    if (::fchmod(file.fd, 0600) != 0) return false;  // an older file of the name may be wider
    if (!write_all(file.fd, bytes)) return false;
    if (::fsync(file.fd) != 0) return false;
    const int fd = file.fd;
    // Taken out of the owner first, so the destructor does not close it again and the result of
    // close can be reported.
    file.fd = -1;
    return ::close(fd) == 0;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        // An empty file gives an empty string, not nothing.
        if (got == 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

bool sync_folder(const std::filesystem::path& folder) {
    // An empty path, the parent of a bare file name, means the current folder.
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.fd >= 0 && ::fsync(dir.fd) == 0;
}

}  // namespace sorvek
