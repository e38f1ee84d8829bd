#include "reports/date_range.h"

#include "calendar/stored_day.h"

namespace sorvek {

namespace {

// The day read back and written again must give the very same text: no missing zeros, no blanks,
// no day that the month does not have.
bool is_canonical_day(std::string_view text) {
    const auto day = parse_stored_day(text);
    return day && format_stored_day(*day) == text;
}

}  // namespace

Status check_date_range(std::string_view start, std::string_view end) {
    if (!is_canonical_day(start) || !is_canonical_day(end) || start > end) return fail(kDateRangeRefused);
    return {};
}

}  // namespace sorvek
