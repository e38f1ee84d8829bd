// Readers of single rows of the settings table. Settings are never cached: every operation reads
// the rows it needs when it runs, each with its own fall-back for a missing row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// The stored text unchanged, or `fallback` when the row is missing. A NULL or non-text value, or
// a failing query, is "Program ayarı okunamadı.".
Result<std::string> read_program_setting(sql::Database& db, std::string_view key, std::string_view fallback);

// A signed 64-bit integer written as an optional sign and digits, nothing else; any other text
// (and a missing row) gives `fallback`.
Result<std::int64_t> read_integer_setting(sql::Database& db, std::string_view key, std::int64_t fallback);

// The fine per late day (ceza_gunluk_bedel): ',' read as '.', a decimal number; anything else, and
// an infinite or not-a-number value, gives 1.0.
Result<double> read_decimal_setting(sql::Database& db);

// A switch is on only for the text exactly "1".
Result<bool> read_switch_setting(sql::Database& db, std::string_view key);

// The text forms themselves, for callers that already hold the text.
bool parse_setting_integer(std::string_view text, std::int64_t& out);
bool parse_setting_decimal(std::string_view text, double& out);

// The shortest decimal text that reads back as the same number, without exponent and without a
// fraction when the value is whole: 1.0 → "1", 2.5 → "2.5".
std::string format_setting_decimal(double value);

}  // namespace sorvek
