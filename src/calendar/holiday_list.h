// The holiday list the librarian types in the settings: parsing, and the normal form stored.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_date.h"
#include "common/result.h"

namespace sorvek {

using HolidaySet = std::set<CalendarDate>;

// Entries separated by ',', LF or CR; each a date or a range of dates ("a - b", "a–b", or two
// dates joined by a hyphen after the first ten bytes). Ranges are expanded to single days. The
// first date that fails, in the order of the text, gives the error.
Result<HolidaySet> parse_holiday_list(std::string_view text);

// Each date in ascending order as "%d.%m.%Y".
std::vector<std::string> format_holiday_dates(const HolidaySet& dates);

// The stored form of a list: its dates formatted and joined by ", " ("" for no dates).
Result<std::string> normalize_holiday_list(std::string_view text);

}  // namespace sorvek
