#include "common/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace sorvek {

namespace {

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the file back in pieces so a large file is compared without holding a second copy.
bool reads_back_equal(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<std::uint8_t> chunk(1 << 20);
    std::size_t offset = 0;
    bool equal = true;
    while (equal) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            equal = false;
            break;
        }
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        equal = offset + got <= bytes.size() && std::memcmp(chunk.data(), bytes.data() + offset, got) == 0;
        offset += got;
    }
    ::close(fd);
    return equal && offset == bytes.size();
}

// The new name survives a power cut only once its folder's entry is on the disk too.
bool sync_folder(const std::filesystem::path& path) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

NewFileError write_new_file_verified(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? NewFileError::name_taken : NewFileError::cannot_create;
    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed && sync_folder(path) && reads_back_equal(path, bytes)) return NewFileError::none;
    ::unlink(path.c_str());
    return NewFileError::cannot_write;
}

}  // namespace sorvek
