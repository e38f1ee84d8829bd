#include "common/turkish_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace sorvek {

std::string trim_unicode(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string to_turkish_upper(std::string_view text) {
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(trim_unicode(text));
    value.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x69)),
                         icu::UnicodeString(static_cast<UChar32>(0x130)));
    value.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x131)),
                         icu::UnicodeString(static_cast<UChar32>(0x49)));
    value.toUpper(icu::Locale::getRoot());
    std::string out;
    value.toUTF8String(out);
    return out;
}

std::size_t code_point_length(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    std::size_t count = 0;
    for (int32_t i = 0; i < length; ++count) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        (void)c;
    }
    return count;
}

}  // namespace sorvek
