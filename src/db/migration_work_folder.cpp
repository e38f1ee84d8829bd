#include "db/migration_work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace sorvek {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRandomPart = 6;  // the XXXXXX of the mkdtemp template
// Our folder holds one file; a deeper tree is not ours to walk into without end.
constexpr int kDeepestFolder = 16;

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The folder the package uses: std::filesystem's rule, TMPDIR (or TMP, TEMP, TEMPDIR), else /tmp.
std::optional<fs::path> temporary_folder() {
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error) return std::nullopt;
    return folder;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The names in the folder open at `folder` ("." and ".." left out), read through a copy of the
// descriptor so that `folder` stays open for the caller.
std::optional<std::vector<std::string>> names_in(int folder) {
    const int listing_fd = ::dup(folder);
    if (listing_fd < 0) return std::nullopt;
    DIR* listing = ::fdopendir(listing_fd);
    if (!listing) {
        ::close(listing_fd);
        return std::nullopt;
    }
    ::rewinddir(listing);  // the copy shares its position with `folder`
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// Removes everything inside the folder open at `folder`, without following links: a link is
// removed as a link, a folder emptied the same way and then removed.
bool empty_folder(int folder, int depth) {
    const auto names = names_in(folder);
    if (!names) return false;
    bool emptied = true;
    for (const auto& name : *names) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = emptied && errno == ENOENT;
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) emptied = false;
            continue;
        }
        const int inner = depth < kDeepestFolder
                              ? ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                              : -1;
        if (inner < 0) {
            emptied = false;
            continue;
        }
        const bool inner_emptied = empty_folder(inner, depth + 1);
        ::close(inner);
        if (!inner_emptied || ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) emptied = false;
    }
    return emptied;
}

// One entry of the temporary folder: removed when it is a work folder of ours that nobody holds.
bool remove_if_leftover(int temporary, const std::string& name) {
    if (!is_migration_work_folder_name(name)) return false;
    struct stat by_name {};
    if (::fstatat(temporary, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(by_name.st_mode) ||
        by_name.st_uid != ::geteuid())
        return false;
    const int folder = ::openat(temporary, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    bool removed = false;
    struct stat opened {};
    // A live package holds its folder's lock; the lock is held here while the folder goes.
    if (::fstat(folder, &opened) == 0 && same_file(opened, by_name) && ::flock(folder, LOCK_EX | LOCK_NB) == 0 &&
        empty_folder(folder, 0))
        removed = ::unlinkat(temporary, name.c_str(), AT_REMOVEDIR) == 0;
    ::close(folder);
    return removed;
}

}  // namespace

bool is_migration_work_folder_name(std::string_view name) {
    if (!name.starts_with(kMigrationWorkFolderPrefix)) return false;
    std::string_view rest = name.substr(kMigrationWorkFolderPrefix.size());
    // From the end: "_XXXXXX", then "_" and the milliseconds, leaving a code that is not empty.
    if (rest.size() < kRandomPart + 1) return false;
    const std::string_view random = rest.substr(rest.size() - kRandomPart);
    for (char c : random)
        if (!is_ascii_alnum(c)) return false;
    rest.remove_suffix(kRandomPart);
    if (!rest.ends_with('_')) return false;
    rest.remove_suffix(1);
    std::size_t digits = 0;
    while (digits < rest.size() && is_ascii_digit(rest[rest.size() - 1 - digits])) ++digits;
    if (digits == 0 || digits == rest.size()) return false;
    rest.remove_suffix(digits);
    return rest.size() >= 2 && rest.ends_with('_');
}

std::optional<MigrationWorkFolder> MigrationWorkFolder::create(std::string_view code, std::int64_t millis) {
    const auto temporary = temporary_folder();
    if (!temporary) return std::nullopt;
    std::string pattern = (*temporary / (std::string(kMigrationWorkFolderPrefix) + std::string(code) + "_" +
                                         std::to_string(millis) + "_XXXXXX"))
                              .string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat by_name {}, opened {};
    // A start that took the new folder for a leftover between mkdtemp and the lock has it now.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
        ::lstat(pattern.c_str(), &by_name) != 0 || !same_file(opened, by_name)) {
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    return MigrationWorkFolder(fs::path(pattern), fd);
}

MigrationWorkFolder::MigrationWorkFolder(MigrationWorkFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

MigrationWorkFolder::~MigrationWorkFolder() {
    if (fd_ < 0) return;
    if (empty_folder(fd_, 0)) ::rmdir(path_.c_str());
    ::close(fd_);
}

std::size_t remove_leftover_migration_folders() {
    const auto temporary = temporary_folder();
    return temporary ? remove_leftover_migration_folders(*temporary) : 0;
}

std::size_t remove_leftover_migration_folders(const fs::path& temporary) {
    const int folder = ::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    std::size_t removed = 0;
    for (const auto& name : names_in(folder).value_or(std::vector<std::string>{}))
        if (remove_if_leftover(folder, name)) ++removed;
    ::close(folder);
    return removed;
}

}  // namespace sorvek
