// Calendar days of the school calendar and the three ways the librarian may write one.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace sorvek {

using CalendarDate = std::chrono::year_month_day;

// A day written "%d.%m.%Y", "%d/%m/%Y" or "%Y-%m-%d" (day and month with one or two digits, the
// year with one to four, taken as written), with white space around it allowed. The error is
// "Geçersiz tatil tarihi: " followed by the text exactly as passed in.
Result<CalendarDate> parse_calendar_date(std::string_view text);

// The whole text as day, month and year (or year, month and day when `year_first`) joined by
// `separator`: the year with one to four digits, month and day with one or two; the day must exist.
std::optional<CalendarDate> match_day_pattern(std::string_view text, char separator, bool year_first);

// Appends the number in decimal, zero-padded to `width` digits (a minus sign before them).
void append_padded(std::string& out, long long value, int width);

// "%d.%m.%Y": two-digit day and month, year with at least four digits.
std::string format_dotted_date(CalendarDate date);

}  // namespace sorvek
