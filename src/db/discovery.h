// Where the database lives: three fixed places searched in order, and the default data folder
// (the first place) where a first run creates it.
#pragma once

#include <filesystem>
#include <optional>

#include "common/result.h"
#include "platform/platform.h"

namespace sorvek {

inline constexpr const char* kDatabaseFileName = "sorvek.db";
inline constexpr const char* kDefaultBackupFolderName = "yedekler";

// The first place holding a regular file "sorvek.db" (links followed), or none. Never fails.
std::optional<std::filesystem::path> find_default_database(const Platform& platform);

// The default database path, after creating the default data folder and its "yedekler" (0700).
// Does not look at the database file.
Result<std::filesystem::path> ensure_default_data_folder(const Platform& platform);

}  // namespace sorvek
