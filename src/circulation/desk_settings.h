// The lending desk's view of the program settings: text rows read afresh for every operation,
// each with the caller's fall-back, and the rules that turn the texts into switches and numbers.
// A setting that cannot be read or understood never fails a desk operation; its fall-back applies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/school_calendar.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// The stored text exactly as stored, or the fall-back when the row is missing, NULL, blank or
// unreadable.
std::string read_setting_or_default(sql::Database& db, std::string_view key, std::string_view fallback);

// A signed 64-bit decimal: an optional '+' or '-' and digits, nothing else.
std::optional<std::int64_t> parse_setting_integer(std::string_view text);

// A finite decimal number with a point as separator (an optional sign, digits with an optional
// fraction and exponent); infinities and not-a-number count as unreadable.
std::optional<double> parse_setting_decimal(std::string_view text);

// The setting read by the integer rule: its fall-back when unreadable, raised to `minimum`.
std::int64_t read_desk_integer(sql::Database& db, std::string_view key, std::int64_t fallback,
                               std::int64_t minimum);

// The penalty engine runs only when ceza_master_switch is exactly "1".
bool penalty_engine_on(sql::Database& db);

// The school calendar of the stored weekend switch and holiday list; fails with the holiday
// list's sentence when the list does not parse.
Result<SchoolCalendar> load_school_calendar(sql::Database& db);

}  // namespace sorvek
