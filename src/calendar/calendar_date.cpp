/*
 * Turns typed day texts into calendar dates and back. Parsing tries three layouts; each one eats
 * the text from the front, number by number and separator by separator, and must use it up
 * completely. Formatting pads each number to a fixed width.
 */
#include "calendar/calendar_date.h"

#include <array>
#include <optional>

#include "common/unicode_text.h"

namespace sorvek {

namespace {

// Reads 1 to max_digits ASCII digits at the front of text and consumes them.
std::optional<int> take_number(std::string_view& text, std::size_t max_digits) {
    // The digit limit keeps the value small enough for int and leaves surplus digits in place, so
    // the caller's next check fails: in "123.4.2024" the day takes 12 and the 3 is no separator.
    std::size_t n = 0;
    int value = 0;
    while (n < text.size() && n < max_digits && text[n] >= '0' && text[n] <= '9') {
        value = value * 10 + (text[n] - '0');
        ++n;
    }
    if (n == 0) return std::nullopt;
    text.remove_prefix(n);
    return value;
}

bool take_separator(std::string_view& text, char separator) {
    if (text.empty() || text.front() != separator) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

// The width counts digits without the sign: -5 at width 4 gives "-0005". Longer numbers are never
// cut.
void append_padded(std::string& out, long long value, int width) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
    out += digits;
}

std::optional<CalendarDate> match_day_pattern(std::string_view text, char separator, bool year_first) {
    const std::array<std::size_t, 3> widths =
        year_first ? std::array<std::size_t, 3>{4, 2, 2} : std::array<std::size_t, 3>{2, 2, 4};
    std::array<int, 3> parts{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0 && !take_separator(text, separator)) return std::nullopt;
        auto number = take_number(text, widths[i]);
        if (!number) return std::nullopt;
        parts[i] = *number;
    }
    if (!text.empty()) return std::nullopt;
    const int year = year_first ? parts[0] : parts[2];
    const int day = year_first ? parts[2] : parts[0];
    const CalendarDate date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(parts[1])},
                            std::chrono::day{static_cast<unsigned>(day)}};
    // The digit counts alone would let through 30.02.2024 or month 13; ok() tests the real
    // calendar, leap years included.
    if (!date.ok()) return std::nullopt;
    return date;
}

Result<CalendarDate> parse_calendar_date(std::string_view text) {
    const std::string_view trimmed = trim_unicode_whitespace(text);
    // The separators differ, so at most one layout can match and their order does not affect the
    // result: "5.3.2024" and "2024-3-5" are both 5 March. White space is trimmed here because the
    // pattern matcher accepts none.
    for (auto [separator, year_first] : {std::pair{'.', false}, std::pair{'/', false}, std::pair{'-', true}}) {
        if (auto date = match_day_pattern(trimmed, separator, year_first)) return *date;
    }
    return fail("Geçersiz tatil tarihi: " + std::string(text));
}

std::string format_dotted_date(CalendarDate date) {
    std::string out;
    append_padded(out, static_cast<unsigned>(date.day()), 2);
    out += '.';
    append_padded(out, static_cast<unsigned>(date.month()), 2);
    out += '.';
    append_padded(out, static_cast<int>(date.year()), 4);
    return out;
}

}  // namespace sorvek
