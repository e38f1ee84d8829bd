// The keys of this machine for opening a database, and the little the database layer needs to
// know of a file's key envelope.
#pragma once

#include <filesystem>
#include <string_view>

#include "db/connection.h"
#include "platform/platform.h"

namespace sorvek {

// The key choice's sources as the platform provides them. The platform must outlive the result.
DatabaseKeys database_keys(const Platform& platform);

// The security mode shown for the database.
std::string_view security_mode_of(const std::filesystem::path& database);

// Copies the database's envelope, when it has one, beside a backup of it.
Status copy_key_envelope_for_backup(const std::filesystem::path& database, const std::filesystem::path& backup);

}  // namespace sorvek
