/*
 * Trims and upper-cases catalogue texts and tests for digits; the Unicode work is left to
 * common/unicode_text, and no state is kept.
 */
#include "books/book_text.h"

#include <algorithm>
#include <cstdint>

#include "common/unicode_text.h"

namespace sorvek {

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

std::string normalize_book_code(std::string_view text) {
    return upper_case_root(trim_unicode_whitespace(text));
}

bool is_ascii_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace sorvek
