// The first-run creation of a new encrypted library database: built and checked under a temporary
// name with its own key vault, then moved to its final name; every trace removed when a step fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"
#include "platform/platform.h"

namespace sorvek {

// `database` is the default database path; `password_hash` the PHC text of the administrator
// password; `recovery_password` that password itself, which protects the key envelope.
Status create_new_database(const Platform& platform, const std::filesystem::path& database,
                           std::string_view password_hash, std::string_view recovery_password);

// Moves `from` to `to` only when nothing is at `to`: a file that appeared there meanwhile is never
// replaced. Answers 0 or the errno of the failure (EEXIST when something is there).
int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The first row of "PRAGMA integrity_check" as text, or nothing when it cannot run.
std::optional<std::string> check_new_database_integrity(sql::Database& db);

}  // namespace sorvek
