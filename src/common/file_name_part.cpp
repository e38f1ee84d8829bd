/*
 * Walks UTF-8 text one code point at a time and rewrites it for use in a file name, asking ICU
 * which characters may stay; for example, "Ab-9" becomes "ab_9".
 */
#include "common/file_name_part.h"

#include <unicode/uchar.h>

#include "common/unicode_text.h"

namespace sorvek {

namespace {

bool is_letter_or_digit(std::int32_t c) {
    if (c < 0) return false;
    constexpr uint32_t kNumeric = U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK;
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & kNumeric) != 0;
}

}  // namespace

std::string sanitize_file_name_part(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const CodePointAt cp = code_point_at(text, at);
        if (!is_letter_or_digit(cp.c)) {
            out += '_';
        } else if (cp.c >= 'A' && cp.c <= 'Z') {
            out += static_cast<char>(cp.c - 'A' + 'a');
        } else {
            // Copies the original bytes, so a multi-byte letter keeps its case and encoding.
            out.append(text.substr(at, cp.bytes));
        }
        at += cp.bytes;
    }
    return out;
}

}  // namespace sorvek
