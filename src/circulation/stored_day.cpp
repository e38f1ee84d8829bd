/*
 * Converts between calendar dates and the "YYYY-MM-DD" text kept in the database, and adds days
 * without leaving the years 1 to 9999. Parsing eats the text from the front, one part after
 * another, while formatting always pads to full width, which makes stored days sort as text in
 * date order.
 */
#include "circulation/stored_day.h"

namespace sorvek {

namespace {

// Reads 1 to max_digits ASCII digits at the front of text and consumes them.
std::optional<int> take_digits(std::string_view& text, std::size_t max_digits) {
    std::size_t n = 0;
    int value = 0;
    while (n < text.size() && n < max_digits && text[n] >= '0' && text[n] <= '9') {
        value = value * 10 + (text[n] - '0');
        ++n;
    }
    // At least one digit is required. From "2024-03" with a limit of 4 it returns 2024 and leaves
    // "-03"; from "12345" it leaves "5", on which the hyphen check then fails.
    if (n == 0) return std::nullopt;
    text.remove_prefix(n);
    return value;
}

bool take_hyphen(std::string_view& text) {
    if (text.empty() || text.front() != '-') return false;
    text.remove_prefix(1);
    return true;
}

void append_padded(std::string& out, unsigned value, std::size_t width) {
    const std::string digits = std::to_string(value);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

}  // namespace

// Accepts unpadded parts such as "2024-3-5", but nothing after the day.
std::optional<CalendarDate> parse_stored_day(std::string_view text) {
    auto year = take_digits(text, 4);
    if (!year || !take_hyphen(text)) return std::nullopt;
    auto month = take_digits(text, 2);
    if (!month || !take_hyphen(text)) return std::nullopt;
    auto day = take_digits(text, 2);
    if (!day || !text.empty()) return std::nullopt;
    const CalendarDate date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                            std::chrono::day{static_cast<unsigned>(*day)}};
    // The digits may still name no real day: 2024-02-30 is refused here.
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string format_stored_day(CalendarDate date) {
    std::string out;
    append_padded(out, static_cast<unsigned>(static_cast<int>(date.year())), 4);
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

std::optional<CalendarDate> add_storable_days(CalendarDate date, std::int64_t days) {
    if (!is_storable_day(date)) return std::nullopt;
    // Works on a day number, so month ends and leap years need no care: 2024-02-28 plus 2 gives
    // 2024-03-01.
    const std::int64_t start = std::chrono::sys_days{date}.time_since_epoch().count();
    std::int64_t end = 0;
    // Far beyond any storable day already; keeps the conversion below in range.
    if (__builtin_add_overflow(start, days, &end) || end < -1'000'000 || end > 4'000'000) return std::nullopt;
    const CalendarDate result{std::chrono::sys_days{std::chrono::days{end}}};
    if (!is_storable_day(result)) return std::nullopt;
    return result;
}

}  // namespace sorvek
