/*
 * Reads single settings from the key and value table and converts their text to numbers and
 * switches. The typed readers all go through read_program_setting, so a database failure is passed
 * on as an error, while text that does not parse quietly becomes the default.
 */
#include "settings/setting_readers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sorvek {

namespace {
constexpr const char* kUnreadable = "Program ayarı okunamadı.";
}

// The fallback stands in for a missing row only; a stored empty text comes back empty.
Result<std::string> read_program_setting(sql::Database& db, std::string_view key, std::string_view fallback) {
    auto st = db.prepare("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi=?1");
    if (!st) return fail(kUnreadable);
    st->bind(1, key);
    auto row = st->step();
    if (!row) return fail(kUnreadable);
    if (!*row) return std::string(fallback);
    return sql::or_fail(st->text(0), kUnreadable);
}

bool parse_setting_integer(std::string_view text, std::int64_t& out) {
    if (text.empty()) return false;
    std::string_view digits = text;
    // from_chars does not accept a leading plus, so it is removed first; the next check then
    // refuses "+-5", which would otherwise read as -5.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || (digits.front() == '-' && text.front() == '+')) return false;
    // from_chars takes the '-' itself, and only ASCII digits after it.
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, out);
    // The whole text must be used up: "15 gün" fails, as does a number too large for 64 bits.
    // Since "12x" may already have written 12 to out, use out only when the answer is true.
    return ec == std::errc() && ptr == end;
}

bool parse_setting_decimal(std::string_view text, double& out) {
    std::string_view number = text;
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (number.empty() || number.front() == '+' || (number.front() == '-' && text.front() == '+')) return false;
    // Only digits, one point, and an exponent: no "inf", "nan" or hexadecimal forms.
    if (number.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return false;
    const char* end = number.data() + number.size();
    double value = 0;
    auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
    // Here out is set only after every check has passed, so a refused text leaves it unchanged.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
    out = value;
    return true;
}

Result<std::int64_t> read_integer_setting(sql::Database& db, std::string_view key, std::int64_t fallback) {
    // The default travels as text and is parsed like a stored value, so a missing row and an
    // unreadable number end in the same result.
    auto text = read_program_setting(db, key, std::to_string(fallback));
    if (!text) return fail(text.error());
    std::int64_t value = 0;
    return parse_setting_integer(*text, value) ? value : fallback;
}

Result<double> read_decimal_setting(sql::Database& db) {
    auto text = read_program_setting(db, "ceza_gunluk_bedel", "1");
    if (!text) return fail(text.error());
    // "1,5" becomes "1.5"; "1.234,5" becomes "1.234.5", which is not used up by the parser and
    // gives 1.0.
    for (char& c : *text)
        if (c == ',') c = '.';
    double value = 0;
    return parse_setting_decimal(*text, value) ? value : 1.0;
}

Result<bool> read_switch_setting(sql::Database& db, std::string_view key) {
    auto text = read_program_setting(db, key, "0");
    if (!text) return fail(text.error());
    // Exactly "1" means on; "true" or "01" reads as off.
    return *text == "1";
}

std::string format_setting_decimal(double value) {
    // Fixed notation writes no exponent, and the largest finite double has 309 digits before the
    // point, so the buffer has to be this long.
    char buffer[400];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, ptr);
}

}  // namespace sorvek
