/*
 * Checks the text conversions that key material passes through: Base64 decoding, UTF-8 validation
 * and UTF-8 to UTF-16LE and back. The decoders are strict, and malformed input gives no value
 * instead of a repaired one.
 */
#include <gtest/gtest.h>

#include "db/key_encoding.h"

namespace sorvek::testing {
namespace {

TEST(Base64, OnlyTheCanonicalFormDecodes) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    // The last character before padding carries unused bits that must be zero. In "YQ==" the Q is
    // 16, binary 010000, and its low four bits are zero; in "YR==" the R is 17, so one stray bit
    // is set. Accepting both would give the byte "a" two spellings.
    const Case cases[] = {
        {"", std::string()},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"+/8=", "\xfb\xff"},
        {"YQ", std::nullopt},        // padding missing
        {"YR==", std::nullopt},      // stray bits in the last character
        {"YWJ=", std::nullopt},      // stray bits
        {" YWJj", std::nullopt},     // white space
        {"YWJj\n", std::nullopt},
        {"Y===", std::nullopt},
        {"=YWJ", std::nullopt},      // padding in front
        {"YW-_", std::nullopt},      // URL alphabet
        {"YWJjZA==YQ==", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = base64_decode(c.text);
        ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << '"' << c.text << '"';
        if (decoded) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded->data()), decoded->size()), *c.bytes);
        }
    }
}

TEST(Utf8, Validity) {
    EXPECT_TRUE(is_valid_utf8("Öğrenci çığ"));
    // The explicit length keeps the NUL inside the string; without it the text would end after
    // "a".
    EXPECT_TRUE(is_valid_utf8(std::string("a\0b", 3)));
    // In order: a byte that UTF-8 does not use, a lead byte without its continuation, an overlong
    // form of "/", an encoded surrogate (U+D800) and a three-byte sequence cut after two.
    for (const char* bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "a\xe2\x82"}) EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

TEST(Utf16, KeyTextRoundTripsAsLittleEndianUnits) {
    const auto bytes = utf8_to_utf16le("Aç😀");
    ASSERT_TRUE(bytes);
    // The emoji is U+1F600, beyond 16 bits, so it takes a surrogate pair: 0x1F600 - 0x10000 =
    // 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00. Each unit is stored low byte
    // first.
    const std::vector<std::uint8_t> expected{0x41, 0x00, 0xe7, 0x00, 0x3d, 0xd8, 0x00, 0xde};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes->data(), bytes->data() + bytes->size()), expected);
    const auto back = utf16le_to_utf8(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->view(), "Aç😀");
}

TEST(Utf16, OddLengthOrUnpairedSurrogateIsRefused) {
    const std::vector<std::uint8_t> odd{0x41, 0x00, 0x42};
    // The high surrogate 0xD83D is followed by a plain "A" (0x0041) where a low surrogate has to
    // stand.
    const std::vector<std::uint8_t> lone_high{0x3d, 0xd8, 0x41, 0x00};
    const std::vector<std::uint8_t> lone_low{0x00, 0xde};
    EXPECT_FALSE(utf16le_to_utf8(odd));
    EXPECT_FALSE(utf16le_to_utf8(lone_high));
    EXPECT_FALSE(utf16le_to_utf8(lone_low));
}

}  // namespace
}  // namespace sorvek::testing
