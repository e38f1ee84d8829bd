// Verified copies of the database file: written to a new file, flushed to the device and accepted
// only when size and data seal equal the source's; the backup folder beside the database; and the
// safety backup taken before the first change of a selection.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"
#include "platform/platform.h"

namespace sorvek {

inline constexpr const char* kSafetyBackupPrefix = "sorvek_2_0_islem_oncesi_";

// The local time "%Y%m%d_%H%M%S_%3f" of the platform's wall clock, for backup names.
std::string backup_time_stamp(const Platform& platform);

// Creates the folder and its missing parents, each new one 0700; an existing folder is fine.
bool create_private_folders(const std::filesystem::path& folder);

// Copies the file (and its key envelope) to `target`, which must not exist yet. A copy that fails
// a check is deleted again, with its envelope.
Status copy_verified_backup(const std::filesystem::path& source, const std::filesystem::path& target);

// The folder named by the setting yedekleme_klasoru beside the database ("yedekler" by default).
// Does not create it.
Result<std::filesystem::path> resolve_backup_folder(const Platform& platform, const std::filesystem::path& database);

// A verified "sorvek_2_0_islem_oncesi_<stamp>.db" in the backup folder; answers its path.
Result<std::filesystem::path> take_safety_backup(const Platform& platform, const std::filesystem::path& database);

}  // namespace sorvek
