/*
 * Converts between calendar days and their database text, and adds days without leaving the years
 * whose text sorts correctly. Reading is looser than writing: "2024-1-5" is accepted, but
 * surrounding blanks are not, and year 0 can be read though it is not storable.
 */
#include "calendar/stored_day.h"

namespace sorvek {

std::optional<CalendarDate> parse_stored_day(std::string_view text) {
    return match_day_pattern(text, '-', true);
}

std::string format_stored_day(CalendarDate date) {
    std::string out;
    append_padded(out, static_cast<int>(date.year()), 4);
    out += '-';
    append_padded(out, static_cast<unsigned>(date.month()), 2);
    out += '-';
    append_padded(out, static_cast<unsigned>(date.day()), 2);
    return out;
}

bool is_storable_day(CalendarDate date) {
    const int year = static_cast<int>(date.year());
    return date.ok() && year >= 1 && year <= 9999;
}

// Works on day numbers since 1970-01-01, so month ends and leap days need no care: 2024-02-28 plus
// 2 is 2024-03-01. Negative counts go back, and 9999-12-31 plus 1 gives none.
std::optional<CalendarDate> add_storable_days(CalendarDate date, std::int64_t days) {
    if (!is_storable_day(date)) return std::nullopt;
    const std::int64_t start = std::chrono::sys_days{date}.time_since_epoch().count();
    std::int64_t end = 0;
    // Far beyond any storable day already; keeps the conversion below in range.
    if (__builtin_add_overflow(start, days, &end) || end < -1'000'000 || end > 4'000'000) return std::nullopt;
    const CalendarDate result{std::chrono::sys_days{std::chrono::days{end}}};
    if (!is_storable_day(result)) return std::nullopt;
    return result;
}

}  // namespace sorvek
