#include "calendar/school_calendar.h"

#include <algorithm>
#include <utility>

namespace sorvek {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr const char* kOutOfRange = "Teslim tarihi hesaplanamadı: tarih desteklenen aralığın dışında.";

// Day numbers (days since 1970-01-01) of the first and last day the date type can hold.
constexpr std::int64_t kFirstDay =
    sys_days{std::chrono::year::min() / std::chrono::January / 1}.time_since_epoch().count();
constexpr std::int64_t kLastDay =
    sys_days{std::chrono::year::max() / std::chrono::December / 31}.time_since_epoch().count();

std::int64_t day_number(CalendarDate date) { return sys_days{date}.time_since_epoch().count(); }

CalendarDate from_day_number(std::int64_t number) { return CalendarDate{sys_days{days{number}}}; }

bool is_weekend(std::int64_t number) {
    const std::chrono::weekday weekday{sys_days{days{number}}};
    return weekday == std::chrono::Saturday || weekday == std::chrono::Sunday;
}

bool is_school_day(const SchoolCalendar& calendar, std::int64_t number) {
    if (calendar.skip_weekends && is_weekend(number)) return false;
    return !calendar.holiday_dates.contains(from_day_number(number));
}

// Monday to Friday among the days numbered 0 .. n-1 counted from a Monday.
std::int64_t weekdays_from_monday(std::int64_t n) { return n / 7 * 5 + std::min<std::int64_t>(n % 7, 5); }

// Weekdays among the day numbers (first, last], both ends given as day numbers.
std::int64_t weekdays_between(std::int64_t first, std::int64_t last) {
    // 1970-01-05 (day number 4) was a Monday; shift so every count starts at a Monday on or before.
    const std::int64_t monday = first + 1 - (((first + 1 - 4) % 7) + 7) % 7;
    return weekdays_from_monday(last + 1 - monday) - weekdays_from_monday(first + 1 - monday);
}

}  // namespace

Result<SchoolCalendar> build_school_calendar(std::string_view weekend_flag, std::string_view holiday_list) {
    auto holidays = parse_holiday_list(holiday_list);
    if (!holidays) return fail(std::move(holidays.error()));
    return SchoolCalendar{std::move(*holidays), weekend_flag != "1"};
}

Result<CalendarDate> compute_due_date(const SchoolCalendar& calendar, CalendarDate issue_day,
                                      std::int64_t loan_days) {
    if (!issue_day.ok()) return fail(kOutOfRange);
    std::int64_t due = 0;
    if (__builtin_add_overflow(day_number(issue_day), loan_days, &due)) return fail(kOutOfRange);
    if (due < kFirstDay || due > kLastDay) return fail(kOutOfRange);
    // Only the last day moves, forward, until it is a school day.
    while (!is_school_day(calendar, due)) {
        if (due == kLastDay) return fail(kOutOfRange);
        ++due;
    }
    return from_day_number(due);
}

std::int64_t count_late_days(const SchoolCalendar& calendar, CalendarDate due_day, CalendarDate end_day) {
    const std::int64_t due = day_number(due_day);
    const std::int64_t end = day_number(end_day);
    if (due >= end) return 0;
    // Counted arithmetically rather than day by day, so a far-off return day costs no more than
    // the holidays between the two days.
    std::int64_t late = calendar.skip_weekends ? weekdays_between(due, end) : end - due;
    const auto first = calendar.holiday_dates.upper_bound(due_day);
    const auto last = calendar.holiday_dates.upper_bound(end_day);
    for (auto it = first; it != last; ++it) {
        if (!calendar.skip_weekends || !is_weekend(day_number(*it))) --late;
    }
    return late;
}

}  // namespace sorvek
