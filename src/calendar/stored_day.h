// Calendar days as the database stores them: "%Y-%m-%d" text, whose text order is the order of
// the days as long as the year has four digits. Days the desk writes stay within years 1 to 9999.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/calendar_date.h"

namespace sorvek {

// A stored day: a year of one to four digits, '-', month and day of one or two digits each, and
// nothing else; the day must exist. Anything else is not a day.
std::optional<CalendarDate> parse_stored_day(std::string_view text);

// "%Y-%m-%d" with the year padded to four digits.
std::string format_stored_day(CalendarDate date);

// Whether the desk may write this day (years 1 to 9999, so that stored days compare as text).
bool is_storable_day(CalendarDate date);

// The day `days` calendar days later, or none when that leaves the storable days.
std::optional<CalendarDate> add_storable_days(CalendarDate date, std::int64_t days);

}  // namespace sorvek
