/*
 * Walks UTF-8 text one sequence at a time through ICU's macros and builds trimming, counting,
 * splitting, checking and repair on that walk. A negative code point marks malformed input, and
 * each caller decides what to do with it. The string_view results point into the caller's text,
 * which must outlive them. Only upper_case_root leaves the walk and converts the whole text to
 * UTF-16.
 */
#include "common/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace sorvek {

namespace {

// ICU's UTF-8 macros index with int32_t, so every step decodes within a window of at most
// four bytes around the position; texts of any length are handled the same way.
constexpr std::size_t kMaxSequence = 4;

struct Step {
    UChar32 c;          // negative for a malformed sequence
    std::size_t bytes;  // length of the sequence (1 for a malformed byte)
};

// Needs at < text.size(). The window shrinks near the end, so a sequence cut short there comes
// back negative instead of being read past the text.
Step decode_forward(std::string_view text, std::size_t at) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data() + at);
    const auto window = static_cast<int32_t>(std::min(kMaxSequence, text.size() - at));
    int32_t offset = 0;
    UChar32 c;
    U8_NEXT(s, offset, window, c);
    return {c, static_cast<std::size_t>(offset)};
}

Step decode_backward(std::string_view text, std::size_t floor, std::size_t end) {
    // With floor 0 and end 10 the window starts at byte 6; a three-byte character leaves offset at
    // 1, so its length is 10 - 6 - 1 = 3. The test on end keeps the unsigned subtraction from
    // wrapping, and floor keeps the step out of what the forward trim has already removed.
    const std::size_t base = std::max(floor, end >= kMaxSequence ? end - kMaxSequence : 0);
    const auto* s = reinterpret_cast<const uint8_t*>(text.data() + base);
    auto offset = static_cast<int32_t>(end - base);
    UChar32 c;
    U8_PREV(s, 0, offset, c);
    return {c, end - base - static_cast<std::size_t>(offset)};
}

// A malformed sequence counts as not white, so it ends a trim and stays inside its word when
// splitting.
bool is_white(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        const Step step = decode_forward(text, begin);
        if (!is_white(step.c)) break;
        begin += step.bytes;
    }
    while (end > begin) {
        const Step step = decode_backward(text, begin, end);
        if (!is_white(step.c)) break;
        end -= step.bytes;
    }
    return text.substr(begin, end - begin);
}

std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += decode_forward(text, at).bytes) ++count;
    return count;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Step step = decode_forward(text, at);
        if (step.c < 0) return false;
        at += step.bytes;
    }
    return true;
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Step step = decode_forward(text, at);
        if (is_white(step.c)) {
            // With two spaces between "a" and "b", the second space finds at equal to start (both
            // 2), so no empty piece is added.
            if (at > start) words.push_back(text.substr(start, at - start));
            start = at + step.bytes;
        }
        at += step.bytes;
    }
    if (start < text.size()) words.push_back(text.substr(start));
    return words;
}

CodePointAt code_point_at(std::string_view text, std::size_t at) {
    const Step step = decode_forward(text, at);
    return {step.c, step.bytes};
}

void append_code_point(std::string& out, std::int32_t c) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
    // A surrogate or a value above U+10FFFF sets error and leaves out unchanged.
    if (!error) out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::string upper_case_root(std::string_view text) {
    // fromUTF8 turns malformed input into U+FFFD, so unlike in to_turkish_upper the original bytes
    // are not kept.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toUpper(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string to_valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const CodePointAt step = code_point_at(text, at);
        if (step.c < 0) {
            // U+FFFD in UTF-8, written once per malformed sequence even when that spans several
            // bytes.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(at, step.bytes));
        }
        at += step.bytes;
    }
    return out;
}

}  // namespace sorvek
