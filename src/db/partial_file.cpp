#include "db/partial_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "db/private_file.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

// The rollback journal SQLite keeps beside a database file it writes.
fs::path journal_of(const fs::path& file) { return fs::path(file.native() + "-journal"); }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` still names the file open at `fd` (nobody removed or replaced it meanwhile).
bool names_open_file(const fs::path& path, int fd) {
    struct stat by_name {}, by_fd {};
    return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 && same_file(by_name, by_fd);
}

// A partial of ours whose lock nobody holds belongs to a run that was killed: it goes, with its
// journal. One that a live run holds, or that is not our regular file, is left alone.
void remove_stale_partial(const fs::path& partial) {
    const int fd = ::open(partial.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && names_open_file(partial, fd)) {
        ::unlink(journal_of(partial).c_str());
        ::unlink(partial.c_str());
    }
    ::close(fd);
}

}  // namespace

fs::path hidden_partial_path(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().native() + ".partial");
}

PublishOutcome rename_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return PublishOutcome::published;
    if (errno == EEXIST) return PublishOutcome::name_taken;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return PublishOutcome::failed;
    // A file system without the flag: a new link fails on a taken name just as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return PublishOutcome::published;
    }
    if (errno == EEXIST) return PublishOutcome::name_taken;
    // Nor links (FAT drives): the name is looked at just before the rename.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) return PublishOutcome::name_taken;
    if (errno != ENOENT) return PublishOutcome::failed;
    return ::rename(from.c_str(), to.c_str()) == 0 ? PublishOutcome::published : PublishOutcome::failed;
}

std::optional<PartialFile> PartialFile::create(const fs::path& target) {
    const fs::path partial = hidden_partial_path(target);
    remove_stale_partial(partial);
    const int fd = ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    // Another run may have taken the new file for a stale one between its creation and the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !names_open_file(partial, fd)) {
        ::close(fd);
        return std::nullopt;
    }
    // The name is ours now, so a journal beside it can only be a dead run's: left in place it
    // would be rolled back into the new copy.
    ::unlink(journal_of(partial).c_str());
    return PartialFile(target, partial, fd);
}

PartialFile::PartialFile(fs::path target, fs::path path, int fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
      published_(other.published_) {}

PartialFile::~PartialFile() { remove_if_ours(); }

void PartialFile::remove_if_ours() {
    if (fd_ < 0) return;
    if (!published_ && names_open_file(path_, fd_)) {
        ::unlink(journal_of(path_).c_str());
        ::unlink(path_.c_str());
    }
    ::close(fd_);  // releases the lock last
    fd_ = -1;
}

PublishOutcome PartialFile::publish() {
    if (::fsync(fd_) != 0) return PublishOutcome::failed;
    const auto outcome = rename_without_replacing(path_, target_);
    if (outcome != PublishOutcome::published) return outcome;
    published_ = true;
    sync_folder(target_.parent_path());
    return outcome;
}

}  // namespace sorvek
