/*
 * Reads a typed holiday list into a sorted set of single days and writes it back in one normal
 * form. The text is cut at separators, each piece is taken as a date or a range, and ranges are
 * expanded day by day. Since the set sorts and merges, overlapping entries and repeated dates do
 * no harm. The first bad piece ends the parse with its error, and no partial set is returned.
 */
#include "calendar/holiday_list.h"

#include <optional>
#include <utility>

#include "common/unicode_text.h"

namespace sorvek {

namespace {

constexpr std::string_view kSpacedHyphen = " - ";
constexpr std::string_view kEnDash = "\u2013";
// A single date takes at most ten bytes, so a hyphen from this offset on joins two dates; the
// hyphens inside one ISO date (offsets 4 and 7) never split it.
constexpr std::size_t kBareHyphenFrom = 10;

using Sides = std::pair<std::string_view, std::string_view>;

Sides split_at(std::string_view piece, std::size_t at, std::size_t separator_length) {
    return {piece.substr(0, at), piece.substr(at + separator_length)};
}

// The two sides of a range, or nothing when the piece is a single date.
std::optional<Sides> split_range(std::string_view piece) {
    // The spaced hyphen is tried first since it cannot occur inside a date. For the bare form,
    // "01.09.2024-05.09.2024" has its hyphen at offset 10 and splits there, while "2024-09-01" is
    // ten bytes long and stays a single date.
    if (auto at = piece.find(kSpacedHyphen); at != std::string_view::npos) {
        return split_at(piece, at, kSpacedHyphen.size());
    }
    // The dash takes three bytes in UTF-8, so the split must skip its full size, not one
    // character.
    if (auto at = piece.find(kEnDash); at != std::string_view::npos) {
        return split_at(piece, at, kEnDash.size());
    }
    if (piece.size() > kBareHyphenFrom) {
        if (auto at = piece.find('-', kBareHyphenFrom); at != std::string_view::npos) {
            return split_at(piece, at, 1);
        }
    }
    return std::nullopt;
}

void insert_days(HolidaySet& dates, CalendarDate first, CalendarDate last) {
    // A range typed backwards means the same days: "05.09.2024 - 01.09.2024" inserts 1 to 5
    // September, both ends included.
    if (last < first) std::swap(first, last);
    // Both ends were parsed with years below 10000, so stepping never leaves the date type.
    const std::chrono::sys_days end{last};
    for (std::chrono::sys_days day{first}; day <= end; day += std::chrono::days{1}) {
        dates.insert(CalendarDate{day});
    }
}

Status add_piece(HolidaySet& dates, std::string_view piece) {
    const auto sides = split_range(piece);
    if (!sides) {
        auto date = parse_calendar_date(piece);
        if (!date) return fail(std::move(date.error()));
        dates.insert(*date);
        return {};
    }
    // Both sides are parsed before anything is inserted, and the error quotes the failing side,
    // not the whole range. Blanks left around a side are trimmed by the date parser.
    auto first = parse_calendar_date(sides->first);
    if (!first) return fail(std::move(first.error()));
    auto last = parse_calendar_date(sides->second);
    if (!last) return fail(std::move(last.error()));
    insert_days(dates, *first, *last);
    return {};
}

bool is_separator(char c) { return c == ',' || c == '\n' || c == '\r'; }

}  // namespace

Result<HolidaySet> parse_holiday_list(std::string_view text) {
    HolidaySet dates;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !is_separator(text[end])) ++end;
        // Trimming has to come before the range test, whose byte offset counts from the first
        // character of the date. Empty pieces, as between CR and LF or after a trailing comma, are
        // skipped.
        const std::string_view piece = trim_unicode_whitespace(text.substr(start, end - start));
        if (!piece.empty()) {
            if (auto added = add_piece(dates, piece); !added) return fail(std::move(added.error()));
        }
        start = end + 1;
    }
    return dates;
}

std::vector<std::string> format_holiday_dates(const HolidaySet& dates) {
    std::vector<std::string> texts;
    texts.reserve(dates.size());
    for (const CalendarDate& date : dates) texts.push_back(format_dotted_date(date));
    return texts;
}

// For example "3.1.2025, 01/01/2025 - 02/01/2025" becomes "01.01.2025, 02.01.2025, 03.01.2025".
// Parsing that result again gives the same set.
Result<std::string> normalize_holiday_list(std::string_view text) {
    auto dates = parse_holiday_list(text);
    if (!dates) return fail(std::move(dates.error()));
    std::string joined;
    for (const std::string& date : format_holiday_dates(*dates)) {
        if (!joined.empty()) joined += ", ";
        joined += date;
    }
    return joined;
}

}  // namespace sorvek
