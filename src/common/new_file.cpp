/*
 * Saves bytes to a new file and reports success only after reading them back.
 * write_new_file_verified creates the file, writes and flushes it, syncs the folder, then compares
 * the content through a second descriptor; a failure after creation removes the file. The optional
 * test hook is process-wide state consulted before the write and before the read-back.
 */
#include "common/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace sorvek {

namespace {

NewFileTestHook& test_hook() {
    static NewFileTestHook hook;
    return hook;
}

bool step_may_run(NewFileStep step, const std::filesystem::path& path) {
    return !test_hook() || test_hook()(step, path);
}

// write() may take only part of the buffer, so the loop resumes at the first unwritten byte. An
// interrupted call is retried; a result of zero counts as failure, so the loop cannot spin.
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

enum class ReadBack { equal, unreadable, different };

// Reads the file back in pieces so a large file is compared without holding a second copy; every
// byte is read even after a difference, so a read failure anywhere is told apart from a difference.
ReadBack read_back(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (!step_may_run(NewFileStep::read_back, path)) return ReadBack::unreadable;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReadBack::unreadable;
    std::vector<std::uint8_t> chunk(1 << 20);
    std::size_t offset = 0;
    bool equal = true;
    bool readable = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            readable = false;
            break;
        }
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        // The length test comes before memcmp so that a longer file never causes a read past the
        // end of bytes: with 3 expected and 5 read, 0 + 5 <= 3 is false and memcmp is skipped.
        equal = equal && offset + got <= bytes.size() && std::memcmp(chunk.data(), bytes.data() + offset, got) == 0;
        offset += got;
    }
    ::close(fd);
    if (!readable) return ReadBack::unreadable;
    // A file that ends early matches in every piece, so the total length decides.
    return equal && offset == bytes.size() ? ReadBack::equal : ReadBack::different;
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

void set_new_file_test_hook(NewFileTestHook hook) { test_hook() = std::move(hook); }

NewFileError write_new_file_verified(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // O_EXCL makes the existence check and the creation one step; mode 0600 lets only the owner
    // read and write.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? NewFileError::name_taken : NewFileError::cannot_create;
    const bool written = step_may_run(NewFileStep::write, path) && write_all(fd, bytes) && ::fsync(fd) == 0;
    // Runs whether or not the write succeeded, so the descriptor is released; a failing close
    // counts as a failed write.
    const bool closed = ::close(fd) == 0;
    NewFileError outcome = NewFileError::cannot_write;
    if (written && closed && sync_folder(path)) {
        switch (read_back(path, bytes)) {
            case ReadBack::equal: return NewFileError::none;
            case ReadBack::unreadable: outcome = NewFileError::cannot_read_back; break;
            case ReadBack::different: outcome = NewFileError::content_differs; break;
        }
    }
    ::unlink(path.c_str());
    return outcome;
}

}  // namespace sorvek
