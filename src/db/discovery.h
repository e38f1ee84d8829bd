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

inline constexpr const char* kDataFolderNotOurs =
    "Sorvek veri klasörü başka bir kullanıcıya ait olduğu için kullanılmadı.";
inline constexpr const char* kBackupFolderNotOurs =
    "Sorvek yedekler klasörü başka bir kullanıcıya ait olduğu için kullanılmadı.";

// The default database path, after making or taking the default data folder and its "yedekler"
// as private folders (0700, this user's). Does not look at the database file.
Result<std::filesystem::path> ensure_default_data_folder(const Platform& platform);

}  // namespace sorvek
