#include "books/book_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "common/unicode_text.h"

namespace sorvek {

namespace {

// Decodes one character at `at`; negative for a malformed sequence. ICU's macros index with
// int32_t, so each step looks at a window of at most four bytes.
UChar32 next_character(std::string_view text, std::size_t& at) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data() + at);
    const auto window = static_cast<int32_t>(std::min<std::size_t>(4, text.size() - at));
    int32_t offset = 0;
    UChar32 c;
    U8_NEXT(s, offset, window, c);
    at += static_cast<std::size_t>(offset);
    return c;
}

}  // namespace

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

std::string upper_case_general(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toUpper(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string normalize_book_code(std::string_view text) {
    return upper_case_general(trim_unicode_whitespace(text));
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (next_character(text, at) < 0) return false;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (next_character(text, at) < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(start, at - start));
        }
    }
    return out;
}

bool is_ascii_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace sorvek
