// The school calendar: which days count for lending. Due days land on a school day, and late
// days count only school days. Built for one operation from two settings and dropped after it.
#pragma once

#include <cstdint>
#include <string_view>

#include "calendar/calendar_date.h"
#include "calendar/holiday_list.h"
#include "common/result.h"

namespace sorvek {

struct SchoolCalendar {
    HolidaySet holiday_dates;
    bool skip_weekends = true;  // Saturdays and Sundays are no school days
};

// Weekends count as ordinary days only for the flag text exactly "1". The holiday list's parse
// error is passed on unchanged.
Result<SchoolCalendar> build_school_calendar(std::string_view weekend_flag, std::string_view holiday_list);

// Issue day plus loan days, then forward to the first school day on or after it. A day beyond the
// range of the date type is refused with a sentence.
Result<CalendarDate> compute_due_date(const SchoolCalendar& calendar, CalendarDate issue_day,
                                      std::int64_t loan_days);

// School days d with due_day < d <= end_day; 0 when the end day is not after the due day.
// Both days must be valid dates.
std::int64_t count_late_days(const SchoolCalendar& calendar, CalendarDate due_day, CalendarDate end_day);

}  // namespace sorvek
