/*
 * Reads desk settings, which are stored as text, and turns them into usable values. One lookup
 * supplies the raw text or a fallback, and the strict parsers and typed readers build on it. A
 * missing or malformed setting thus leads to a default instead of stopping the desk.
 */
#include "circulation/desk_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/unicode_text.h"

namespace sorvek {

std::string read_setting_or_default(sql::Database& db, std::string_view key, std::string_view fallback) {
    auto st = db.prepare("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = ?1");
    if (!st) return std::string(fallback);
    st->bind(1, key);
    auto row = st->step();
    if (!row || !*row) return std::string(fallback);
    auto value = st->optional_text(0);
    // Trimming only decides whether the value is blank; the text is returned with its blanks. A
    // number stored as " 5" therefore fails the digit test of parse_setting_integer and counts as
    // malformed.
    if (!value || !*value || trim_unicode_whitespace(**value).empty()) return std::string(fallback);
    return std::move(**value);
}

std::optional<std::int64_t> parse_setting_integer(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Accumulated towards the negative side, which holds one value more than the positive side.
    std::int64_t value = 0;
    // For "42" the value runs 0, -4, -42 and is negated at the end.
    for (char c : text) {
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value)) {
            return std::nullopt;
        }
    }
    if (negative) return value;
    // Reached by "9223372036854775808", whose negation does not fit; with a minus sign the same
    // digits are valid and returned above.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return -value;
}

std::optional<double> parse_setting_decimal(std::string_view text) {
    // from_chars takes a leading '-' itself but not a '+'.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this test "+-5" would be read as -5.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::general);
    // The end test refuses trailing text such as "12.5 TL" or "12,5", and isfinite refuses "inf"
    // and "nan", which from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::int64_t read_desk_integer(sql::Database& db, std::string_view key, std::int64_t fallback,
                               std::int64_t minimum) {
    const auto value = parse_setting_integer(read_setting_or_default(db, key, std::to_string(fallback)));
    // The minimum applies last. With fallback 15 and minimum 1, "abc" gives 15, while "0" and "-3"
    // give 1.
    return std::max(value.value_or(fallback), minimum);
}

// Only the exact text "1" switches it on; "true" or "1 " leaves it off.
bool penalty_engine_on(sql::Database& db) { return read_setting_or_default(db, "ceza_master_switch", "0") == "1"; }

Result<SchoolCalendar> load_school_calendar(sql::Database& db) {
    // The weekend switch is read before the holiday list.
    const std::string weekend = read_setting_or_default(db, "ceza_haftasonu_dahil", "0");
    const std::string holidays = read_setting_or_default(db, "ceza_tatiller", "");
    return build_school_calendar(weekend, holidays);
}

}  // namespace sorvek
