// Named backups of the database (manual, before an update, at closing, before maintenance): a
// verified copy in the backup folder that is then reopened to prove it is a readable, intact
// database, and the compaction of the database behind its own backup.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace sorvek {

// File-name prefixes and labels of the named backups.
inline constexpr std::string_view kManualBackupPrefix = "sorvek_2_0_el_ile";
inline constexpr std::string_view kManualBackupLabel = "El ile güvenlik yedeği";
inline constexpr std::string_view kClosingBackupPrefix = "sorvek_2_0_kapanis";
inline constexpr std::string_view kClosingBackupLabel = "Kapanış yedeği";
inline constexpr std::string_view kMaintenanceBackupPrefix = "sorvek_2_0_bakim_oncesi";

struct BackupResult {
    std::filesystem::path path;
    std::uint64_t size_bytes = 0;
    std::string message;
};

struct MaintenanceResult {
    std::string message;
    std::filesystem::path backup_path;
    std::uint64_t before_bytes = 0;
    std::uint64_t after_bytes = 0;
    std::uint64_t reclaimed_bytes = 0;
};

// Bytes as megabytes with two decimals and "." whatever the locale: 1,572,864 → "1.50".
std::string format_megabytes(std::uint64_t bytes);

// "<prefix>_<stamp>.backup" in the backup folder, verified against the database and then read
// back (description and integrity). A copy that fails is deleted together with its envelope copy.
Result<std::filesystem::path> write_verified_backup(const Platform& platform, const std::filesystem::path& database,
                                                    std::string_view prefix);

// A named backup with the sentence shown to the user. The closing backup of the window calls it
// with kClosingBackupPrefix and kClosingBackupLabel. Opens no connection that outlives the call.
Result<BackupResult> create_backup(const Platform& platform, const std::filesystem::path& database,
                                   std::string_view prefix, std::string_view label);

// Backup, integrity check, VACUUM, integrity check again, and the sizes before and after.
Result<MaintenanceResult> maintain_database(const Platform& platform, const std::filesystem::path& database);

}  // namespace sorvek
