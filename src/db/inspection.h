// Checks a database file without writing to it: SQLite's integrity check, the read-only
// inspection that precedes every selection, and the verification of a safety backup.
#pragma once

#include <filesystem>

#include "common/result.h"
#include "common/sql.h"
#include "db/database_info.h"
#include "platform/platform.h"

namespace sorvek {

// The first row of "PRAGMA integrity_check", or nothing when the check cannot run.
std::optional<std::string> first_integrity_row(sql::Database& db);

// "ok" in any ASCII case, and nothing more.
bool integrity_row_passes(std::string_view row);

// Opens the file read-only and applies the integrity rule.
Status check_database_integrity(const Platform& platform, const std::filesystem::path& database);

// The integrity rule on a connection the caller holds; the failure names the first row.
Status run_maintenance_integrity_check(sql::Database& db);

// Seal, description, integrity and the seal again: the file must not change meanwhile.
Result<DatabaseInfo> inspect_database_read_only(const Platform& platform, const std::filesystem::path& database);

// Both files inspected; equal seals and equal library summaries. The copy is never deleted here.
Status verify_backup_copy(const Platform& platform, const std::filesystem::path& source,
                          const std::filesystem::path& copy);

}  // namespace sorvek
