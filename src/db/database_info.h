// The description of a database that the page shows: file, school, schema, security and counts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/platform.h"

namespace sorvek {

struct LibrarySummary {
    std::int64_t books = 0;
    std::int64_t students = 0;
    std::int64_t active_loans = 0;
    std::int64_t pending_reservations = 0;
};

struct DatabaseInfo {
    std::string file_name;
    std::optional<std::string> school_name;
    std::string schema_label;
    std::string security_mode;
    bool read_only = false;
    LibrarySummary summary;
};

// Opens the database read-only and describes it.
Result<DatabaseInfo> read_database_info(const Platform& platform, const std::filesystem::path& database);

}  // namespace sorvek
