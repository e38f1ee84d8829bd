/*
 * Holds the Turkish text helpers to tables of input and expected output, with the input printed
 * when a row fails. Upper-casing, folding and file-name cleaning run over Case tables; trimming,
 * length and splitting are checked directly. Upper-casing also trims the ends while folding leaves
 * white space alone, so the two cannot be swapped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file_name_part.h"
#include "common/turkish_text.h"
#include "common/unicode_text.h"

namespace sorvek {
namespace {

struct Case {
    std::string text;
    std::string expected;
};

TEST(TurkishText, UpperCasingTrimsAndKeepsTheDottedAndDotlessI) {
    const std::vector<Case> cases = {
        {"  istanbul ", "İSTANBUL"},
        {"ılık", "ILIK"},
        {"Çiğdem Işık", "ÇİĞDEM IŞIK"},
        {"9-a", "9-A"},
        {"şğüöç", "ŞĞÜÖÇ"},
        {"straße", "STRASSE"},             // the full mapping, one letter to two
        {"\u00a0ayşe  nur\u3000", "AYŞE  NUR"},  // only the ends are trimmed
        {"İI", "İI"},
        {"", ""},
        {" \t ", ""},
        {"İzmir", "İZMİR"},
        {"a\xffz", "A\xffZ"},              // malformed bytes pass unchanged
        {"a\xe2\x82z", "A\xe2\x82Z"},
        {"ǆ", "Ǆ"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_turkish_upper(c.text), c.expected) << c.text;
}

// Folding merges İ, I, ı and i into plain i, so "IŞIK" gives "işik", not the "ışık" of Turkish
// lower-casing; Ş becomes ş, not s.
TEST(TurkishText, FoldingMakesEveryIOneLetterAndKeepsAccents) {
    const std::vector<Case> cases = {
        {"İIıi", "iiii"},
        {"ŞÇĞÜÖ", "şçğüö"},
        {"ISIL ısıl İSİL isil", "isil isil isil isil"},
        {"IŞIK", "işik"},
        {"  5A ALİ ", "  5a ali "},  // nothing trimmed
        {"ΣΑΣ", "σασ"},              // one character at a time: no final-sigma context
        {"X\xfe\xe2\x82Y", "x\xfe\xe2\x82y"},
    };
    for (const Case& c : cases) EXPECT_EQ(fold_turkish_lower(c.text), c.expected) << c.text;
}

TEST(TurkishText, TrimAndLengthCountCharacters) {
    EXPECT_EQ(trim_unicode("\u3000\u00A0 a  b\u2003\n"), "a  b");
    EXPECT_EQ(trim_unicode(" \t "), "");
    // Characters are code points, not bytes: "Işık" takes six bytes in UTF-8 and counts 4.
    EXPECT_EQ(code_point_length("Işık"), 4u);
    EXPECT_EQ(code_point_length("😀a"), 2u);
    EXPECT_EQ(code_point_length(""), 0u);
}

// A run of mixed white space makes one break, and runs at the ends yield no empty words.
TEST(TurkishText, SplitsAtRunsOfUnicodeWhiteSpace) {
    using Words = std::vector<std::string_view>;
    EXPECT_EQ(split_unicode_whitespace("  AYŞE \u00a0 NUR\t"), (Words{"AYŞE", "NUR"}));
    EXPECT_EQ(split_unicode_whitespace("AYŞENUR"), (Words{"AYŞENUR"}));
    EXPECT_EQ(split_unicode_whitespace(" \u2003 "), Words{});
}

TEST(TurkishText, FileNamePartKeepsLettersAndDigitsOnly) {
    // Each rejected character becomes its own underscore, so " / " gives three. The literal is
    // split after \x01 because c is a hex digit and would join the escape.
    const std::vector<Case> cases = {
        {"Atatürk Ortaokulu / 2024", "atatürk_ortaokulu___2024"},
        {"ÇĞİÖŞÜ çğıöşü", "ÇĞİÖŞÜ_çğıöşü"},
        {"a\tb\x01" "c!", "a_b_c_"},
        {"½٣", "½٣"},  // numeric categories: other number, Arabic-Indic digit
        {"\xff", "_"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_file_name_part(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace sorvek
