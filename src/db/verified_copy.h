// Verified copies of the database file: written to a new file, flushed to the device and accepted
// only when size and data seal equal the source's; the backup folder beside the database; and the
// safety backup taken before the first change of a selection.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace sorvek {

inline constexpr const char* kSafetyBackupPrefix = "sorvek_2_0_islem_oncesi_";

// The local time "%Y%m%d_%H%M%S_%3f" of the platform's wall clock, for backup names.
std::string backup_time_stamp(const Platform& platform);

// use_private_folder (db/private_folder.h) as a yes or no.
bool create_private_folders(const std::filesystem::path& folder);

// Copies the file (and its key envelope) to `target`, which must not exist yet. A copy that fails
// a check is deleted again, with its envelope.
Status copy_verified_backup(const std::filesystem::path& source, const std::filesystem::path& target);

// Whether a folder name beside the database begins with the database's file name, as its journal,
// key envelope and creation file do: a folder there would stand in their way.
bool names_a_database_companion(std::string_view name, const std::filesystem::path& database);

// The folder named by the setting yedekleme_klasoru beside the database ("yedekler" by default,
// and for a name that is unsafe or names a companion of the database). Does not create it.
Result<std::filesystem::path> resolve_backup_folder(const Platform& platform, const std::filesystem::path& database);

// The backup folder, made or taken as a private folder (0700, ours). When the folder of the
// setting cannot be used (a file in its place, a name too long, another user's folder) the default
// "yedekler" beside the database is used instead; when that fails too, `cannot_create` is the
// answer (or the sentence for another user's folder).
Result<std::filesystem::path> prepare_backup_folder(const Platform& platform, const std::filesystem::path& database,
                                                    std::string_view cannot_create);

// A verified "sorvek_2_0_islem_oncesi_<stamp>.db" in the backup folder; answers its path.
Result<std::filesystem::path> take_safety_backup(const Platform& platform, const std::filesystem::path& database);

}  // namespace sorvek
