/*
 * Maps UTF-8 text to upper case and to a form for caseless comparison, keeping control of the
 * dotted and dotless i letters itself. Both mappings walk the text with code_point_at, settle
 * malformed bytes and the i letters first, and leave the remaining characters to ICU, with plain
 * arithmetic for ASCII. The upper-case path trims first; the fold does not, so spaces at the ends
 * still count in a comparison.
 */
#include "common/turkish_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "common/unicode_text.h"

namespace sorvek {

namespace {

constexpr std::int32_t kDottedCapitalI = 0x0130;
constexpr std::int32_t kDotlessSmallI = 0x0131;

// The default (root locale) full upper-case mapping of one character, which may be several.
void append_full_upper(std::string& out, std::int32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return;
    }
    // One code point takes one UTF-16 unit, or two above U+FFFF, so two slots hold either form.
    UChar source[2];
    int32_t source_length = 0;
    U16_APPEND_UNSAFE(source, source_length, c);
    UChar upper[16];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToUpper(upper, 16, source, source_length, "", &status);
    if (U_FAILURE(status)) {
        append_code_point(out, c);
        return;
    }
    for (int32_t i = 0; i < length;) {
        UChar32 mapped;
        U16_NEXT(upper, i, length, mapped);
        append_code_point(out, mapped);
    }
}

}  // namespace

std::string trim_unicode(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

std::size_t code_point_length(std::string_view text) { return count_code_points(text); }

std::string to_turkish_upper(std::string_view text) {
    const std::string_view trimmed = trim_unicode_whitespace(text);
    std::string out;
    // The extra 8 bytes allow for growth such as i (one byte) to İ (two); beyond that the string
    // just reallocates.
    out.reserve(trimmed.size() + 8);
    for (std::size_t at = 0; at < trimmed.size();) {
        const CodePointAt cp = code_point_at(trimmed, at);
        if (cp.c < 0) {
            out.append(trimmed.substr(at, cp.bytes));  // the rules change letters, never other data
        } else if (cp.c == 'i') {
            append_code_point(out, kDottedCapitalI);
        } else if (cp.c == kDotlessSmallI) {
            out += 'I';
        } else {
            append_full_upper(out, cp.c);
        }
        at += cp.bytes;
    }
    return out;
}

std::string fold_turkish_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const CodePointAt cp = code_point_at(text, at);
        if (cp.c < 0) {
            out.append(text.substr(at, cp.bytes));
        } else if (cp.c == 'I' || cp.c == 'i' || cp.c == kDottedCapitalI || cp.c == kDotlessSmallI) {
            // u_tolower would keep ı as it is, so "ILIK" and "ılık" would differ; here both fold
            // to "ilik".
            out += 'i';
        } else if (cp.c < 0x80) {
            out += static_cast<char>(cp.c >= 'A' && cp.c <= 'Z' ? cp.c - 'A' + 'a' : cp.c);
        } else {
            append_code_point(out, u_tolower(cp.c));
        }
        at += cp.bytes;
    }
    return out;
}

}  // namespace sorvek
