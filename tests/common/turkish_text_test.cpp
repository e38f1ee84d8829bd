#include <gtest/gtest.h>

#include "common/turkish_text.h"

namespace sorvek {
namespace {

TEST(TurkishUpper, DottedAndDotlessIKeepTheirDots) {
    const std::pair<std::string, std::string> cases[] = {
        {"  istanbul ", "İSTANBUL"}, {"ılık", "ILIK"},   {"Çiğdem Işık", "ÇİĞDEM IŞIK"}, {"9-a", "9-A"},
        {"", ""},                    {" \t\u00A0", ""},  {"straße", "STRASSE"},           {"öğüşç", "ÖĞÜŞÇ"},
        {"İzmir", "İZMİR"},          {"a  b", "A  B"}};
    for (const auto& [text, upper] : cases) EXPECT_EQ(to_turkish_upper(text), upper) << text;
}

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(trim_unicode("\u3000\u00A0 a  b\u2003\n"), "a  b");
    EXPECT_EQ(trim_unicode("x"), "x");
    EXPECT_EQ(trim_unicode(" \t "), "");
}

TEST(CodePointLength, CountsCharactersNotBytes) {
    EXPECT_EQ(code_point_length("Işık"), 4u);
    EXPECT_EQ(code_point_length(""), 0u);
    EXPECT_EQ(code_point_length("😀a"), 2u);
}

}  // namespace
}  // namespace sorvek
