/*
 * Reads a whole file into memory in chunks of 64 KiB, returning either its bytes or the system's
 * text for the error.
 */
#include "import/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sorvek::import {

std::expected<std::string, std::string> read_file_bytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Taken before close, which may itself change errno. A read merely interrupted by a
            // signal is retried above.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            return std::unexpected(reason);
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

}  // namespace sorvek::import
