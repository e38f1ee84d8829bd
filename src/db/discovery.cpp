/*
 * Finds an existing database in the default folders, or prepares the first of them for a new one.
 * The search only looks and skips folders that are not set, while the preparation needs the first
 * folder and fails without it.
 */
#include "db/discovery.h"

#include <system_error>

#include "db/private_folder.h"

namespace sorvek {

namespace fs = std::filesystem;

std::optional<fs::path> find_default_database(const Platform& platform) {
    const DefaultFolders& folders = platform.folders;
    // The order decides when several places hold a database: one in program_data hides those in
    // the other two.
    for (const fs::path* place : {&folders.program_data, &folders.local_app_data, &folders.user_profile}) {
        if (place->empty()) continue;  // its variable is not set
        const fs::path candidate = *place / kDatabaseFileName;
        std::error_code ec;
        // An error, such as a missing file, makes this test false instead of throwing, and the
        // search goes on.
        if (fs::is_regular_file(fs::status(candidate, ec))) return candidate;
    }
    return std::nullopt;
}

Result<fs::path> ensure_default_data_folder(const Platform& platform) {
    const fs::path& folder = platform.folders.program_data;
    if (folder.empty()) return fail("XDG veri klasörü bulunamadı.");
    const fs::path database = folder / kDatabaseFileName;
    const fs::path parent = database.parent_path();
    if (parent.empty()) return fail("Sorvek veri klasörü belirlenemedi.");
    // The data folder comes first because the backup folder lies inside it. A folder of another
    // user gets its own message, apart from one that could not be made.
    switch (use_private_folder(parent)) {
        case FolderUse::ready: break;
        case FolderUse::not_ours: return fail(kDataFolderNotOurs);
        default: return fail(parent.string() + " klasörü oluşturulamadı.");
    }
    switch (use_private_folder(parent / kDefaultBackupFolderName)) {
        case FolderUse::ready: break;
        case FolderUse::not_ours: return fail(kBackupFolderNotOurs);
        default: return fail("Sorvek yedekler klasörü oluşturulamadı.");
    }
    return database;
}

}  // namespace sorvek
