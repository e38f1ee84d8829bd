// Folders of our own (the data folder, the backup folders): made for the owner alone, and an
// existing one is used only when it is a folder this user owns, narrowed to 0700 if it was wider,
// so that no other local user can delete or swap the database, its key envelope or its backups.
#pragma once

#include <filesystem>

namespace sorvek {

enum class FolderUse {
    ready,
    name_too_long,  // a component is longer than a file name may be (255 bytes)
    not_a_folder,   // something else stands at the name
    not_ours,       // the folder belongs to another user
    cannot_create,  // the folder could not be made or narrowed
};

// Creates the folder and its missing parents (each new one 0700), or takes the existing folder
// (links followed); the folder itself must belong to this user and is set to 0700.
FolderUse use_private_folder(const std::filesystem::path& folder);

}  // namespace sorvek
