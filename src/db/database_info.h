// The description of a database that the page shows and that backups are compared by: file,
// school, schema, security and the library's counts. Reading it is also a check: the key, the
// schema contract and the foreign keys must pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"
#include "platform/platform.h"

namespace sorvek {

struct LibrarySummary {
    std::int64_t books = 0;
    std::int64_t students = 0;
    std::int64_t active_loans = 0;
    std::int64_t pending_reservations = 0;

    friend bool operator==(const LibrarySummary&, const LibrarySummary&) = default;
};

struct DatabaseInfo {
    std::string file_name;
    std::optional<std::string> school_name;
    std::string schema_label;
    std::string security_mode;
    bool read_only = false;
    LibrarySummary summary;
    // Not sent to the page: the path a selection stores, from which every companion path is formed.
    std::filesystem::path canonical_path;
};

// "Sorvek 1.6 · 6 tablo · 50 sütun", from the schema contract.
std::string schema_label();

// Resolves the file's canonical path, opens it read-only and describes it. `then`, when given, runs
// on the same connection after the description was read (one key derivation instead of two); its
// failure is the answer.
Result<DatabaseInfo> read_database_info(const Platform& platform, const std::filesystem::path& database,
                                        const std::function<Status(sql::Database&)>& then = {});

// One row of the settings table exactly as stored; none for no row or NULL.
Result<std::optional<std::string>> read_system_setting(sql::Database& db, std::string_view key);

// The first column of the first row of a query without parameters, as a 64-bit integer.
Result<std::int64_t> count_single_value(sql::Database& db, std::string_view query);

// The record the page shows.
Json to_json(const DatabaseInfo& record);

}  // namespace sorvek
