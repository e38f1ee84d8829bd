#include "books/book_text.h"

#include <algorithm>
#include <cstdint>

#include "common/unicode_text.h"

namespace sorvek {

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

std::string normalize_book_code(std::string_view text) {
    return upper_case_root(trim_unicode_whitespace(text));
}

std::string to_valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const CodePointAt step = code_point_at(text, at);
        if (step.c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(at, step.bytes));
        }
        at += step.bytes;
    }
    return out;
}

bool is_ascii_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace sorvek
