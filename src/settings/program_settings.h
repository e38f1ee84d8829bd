// The librarian's program settings as one record: its mapping to the stored keys, loading, and
// its JSON forms.
#pragma once

#include <cstdint>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

struct ProgramSettings {
    std::string school_name;
    std::int64_t loan_days = 15;
    std::int64_t extension_limit = 1;
    std::int64_t active_book_limit = 2;
    std::string google_books_api_key;
    std::string backup_directory = "yedekler";
    std::string inventory_prefix = "SOR";
    bool pin_notifications = false;
    std::int64_t xp_per_unique_book = 50;
    std::int64_t bronze_threshold = 3;
    std::int64_t silver_threshold = 10;
    std::int64_t gold_threshold = 25;
    std::int64_t diamond_threshold = 50;
    bool penalty_enabled = false;
    std::string penalty_scenario = "Para";
    std::int64_t penalty_tolerance_days = 0;
    double daily_penalty = 1.0;
    bool include_weekends = false;
    std::string holidays;
};

// Reads every setting of the record, with the fall-backs of each key; the first failure ends it.
Result<ProgramSettings> get_program_settings(sql::Database& db);

// The record from an object (camelCase keys) or an array of the nineteen values in order.
Result<ProgramSettings> deserialize_program_settings(const Json& value);

Json to_json(const ProgramSettings& settings);

}  // namespace sorvek
