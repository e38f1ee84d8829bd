#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/unicode_text.h"

namespace sorvek {
namespace {

TEST(UnicodeText, TrimsUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {" \t\r\n", ""},
        {"\u00a0\u2003abc\u3000\u2028", "abc"},   // no-break, em, ideographic space, line separator
        {" a b ", "a b"},
        {"\u200bx\u200b", "\u200bx\u200b"},       // zero-width space is not white space
        {"\xff a \xfe", "\xff a \xfe"},           // malformed bytes stop the trim
        {" \xc3", "\xc3"},                        // a truncated sequence at the end stays
        {"  ŞİĞ  ", "ŞİĞ"},
    };
    for (const Case& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << c.text;
}

TEST(UnicodeText, CountsCodePoints) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"", 0}, {"abc", 3}, {"çğış", 4}, {"€𝄞", 2}, {"\xff\xfe", 2}, {"a\xe2\x82", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(count_code_points(c.text), c.count) << c.text;
}

}  // namespace
}  // namespace sorvek
