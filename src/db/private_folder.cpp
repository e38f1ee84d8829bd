/*
 * Walks the path from its root, makes each absent component, then opens the folder itself and
 * settles its owner and mode through that descriptor. Early returns happen only while no
 * descriptor is open; after that the result waits in a variable, so that one close serves every
 * outcome.
 */
#include "db/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sorvek {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kLongestName = 255;
}  // namespace

FolderUse use_private_folder(const fs::path& folder) {
    if (folder.empty()) return FolderUse::cannot_create;
    for (const auto& part : folder)
        if (part.native().size() > kLongestName) return FolderUse::name_too_long;

    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // EEXIST is the answer for a plain file too. In the middle of the path the next mkdir then
        // fails with ENOTDIR; at the end of it, O_DIRECTORY refuses the file.
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
        if (errno == ENAMETOOLONG) return FolderUse::name_too_long;
        if (errno == ENOTDIR) return FolderUse::not_a_folder;
        return FolderUse::cannot_create;
    }
    // Owner and mode are read and set on the folder that was opened, not on a name that could
    // be swapped in between.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOTDIR ? FolderUse::not_a_folder : FolderUse::cannot_create;
    struct stat info {};
    FolderUse outcome = FolderUse::ready;
    if (::fstat(fd, &info) != 0) {
        outcome = FolderUse::cannot_create;
    } else if (!S_ISDIR(info.st_mode)) {
        outcome = FolderUse::not_a_folder;
    } else if (info.st_uid != ::geteuid()) {
        outcome = FolderUse::not_ours;
    } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        outcome = FolderUse::cannot_create;
    }
    ::close(fd);
    return outcome;
}

}  // namespace sorvek
