// The pure rules of the season close and the certificates: the fingerprint payload and its digest,
// the PDF's shape, the next season number, the path as text, the badge lists and the HTML escaping.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/certificates.h"
#include "game/gamification_file_result.h"
#include "common/sha256_hex.h"
#include "game/season_archive.h"
#include "game/season_reset.h"

namespace sorvek {
namespace {

// Widens text to the unsigned bytes the PDF check takes; the braces choose the vector's
// iterator-pair constructor, since an iterator cannot become a single byte.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Pins the payload byte for byte, because the digest is taken over exactly those bytes: another
// key order, an added space or an escaped "İ" would change it. The leaderboard row becomes an
// object with named keys in a fixed, non-alphabetical order, while the entries of the last
// argument become bare arrays such as [17,150,3,"Bronz Okur",""].
TEST(SeasonFingerprint, ThePayloadIsCompactJsonAndItsDigestIsKnown) {
    LeaderboardRow row;
    row.rank = 1;
    row.student_name = "ALİ A";
    row.class_name = "9-A";
    row.books_read = 7;
    row.xp = 120;
    row.badges = "Bronz Okur";
    const auto payload = season_fingerprint_payload("/data/sorvek.db", "Okul", "3", "2026-06-12", {row},
                                                    {{17, 150, 3, "Bronz Okur", ""}});
    EXPECT_EQ(payload,
              R"(["/data/sorvek.db","Okul","3","2026-06-12",[{"rank":1,"studentName":"ALİ A","className":"9-A",)"
              R"("booksRead":7,"xp":120,"badges":"Bronz Okur"}],[[17,150,3,"Bronz Okur",""]]])");
    EXPECT_EQ(sha256_hex(payload), "496ca9a5f7b1c04a23b53b1ed5d0393f99d4c49690a259212262889b2632e5da");
}

TEST(SeasonFingerprint, StringsUseStandardEscapingAndNegativeNumbersKeepTheirSign) {
    const auto payload = season_fingerprint_payload("C:/a\\b \"c\"", "x\b\f\n\r\t\x01\x1f/ş", "-5",
                                                    "2026-01-01", {}, {{1, -3, 0, "", ""}});
    EXPECT_EQ(payload, R"(["C:/a\\b \"c\"","x\b\f\n\r\t\u0001\u001f/ş","-5","2026-01-01",[],[[1,-3,0,"",""]]])");
}

TEST(SeasonPdfCheck, SizeStartAndEndMarks) {
    struct Case {
        std::string bytes;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"%PDF-%%EOF", true},            // ten bytes: the shortest accepted file
        {"%PDF-%%EOF\n", true},          // one line feed after the mark
        {"%PDF-1.7\n%%EOF", true},
        {"%PDF-%%EOF\r\n", false},       // a carriage return before the line feed
        {"%PDF-%%EOF\n\n", false},
        {"%PDF-", false},                // the marks may not overlap
        {"%PDF%%EOF", false},
        {"%PDF-%EOF", false},
        {"%PDF_1.7\n%%EOF", false},      // wrong fifth byte
        {"%pdf-1.7\n%%EOF", false},
        {"", false},
    };
    // The case's bytes are printed on failure, as the loop alone would not tell which entry broke.
    for (const auto& c : cases) {
        EXPECT_EQ(is_acceptable_season_pdf(bytes_of(c.bytes)), c.accepted) << c.bytes;
    }
    // Spaces fill a buffer of exactly kSeasonPdfMaxBytes with both marks in place, so the limit
    // itself is shown to be inclusive.
    std::vector<std::uint8_t> largest(kSeasonPdfMaxBytes, ' ');
    std::memcpy(largest.data(), "%PDF-", 5);
    std::memcpy(largest.data() + largest.size() - 5, "%%EOF", 5);
    EXPECT_TRUE(is_acceptable_season_pdf(largest));
    // A single line feed after the end mark is allowed by the table above, so only the one byte
    // over the limit can cause this refusal.
    largest.push_back('\n');
    EXPECT_FALSE(is_acceptable_season_pdf(largest));
}

TEST(NextSeason, TheStoredIntegerAtLeastOnePlusOne) {
    // The whole text must be one integer, so a space or "4.0" makes it count as unreadable, and
    // unreadable text leads to season 2. Readable values below one are raised to one first: "-5"
    // becomes 1 and then 2. Leading zeros and a plus sign are accepted, so "007" gives 8.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1", "2"},  {"41", "42"}, {"+41", "42"}, {"0", "2"},   {"-5", "2"},  {"x", "2"}, {"", "2"},
        {" 4", "2"}, {"4 ", "2"},  {"4.0", "2"},  {"-", "2"},   {"007", "8"},
        {"9223372036854775806", "9223372036854775807"},
        {"9223372036854775808", "2"},   // beyond 64 bits: not an integer of the range
        {"-9223372036854775808", "2"},
    };
    for (const auto& [stored, next] : cases) EXPECT_EQ(next_season_text(stored), next) << stored;
    // The addition is checked: the largest season has no next one.
    EXPECT_EQ(next_season_text("9223372036854775807"), std::nullopt);
}

TEST(SeasonPdfName, DayAndMillisecondsSince1970) {
    // The date and the milliseconds are separate arguments, both written unchanged. Here they
    // agree: 1781251200123 is 08:00:00.123 UTC on 2026-06-12.
    EXPECT_EQ(season_pdf_name("2026-06-12", 1781251200123), "2026-06-12_Sezon_Liderlik_Tablosu_1781251200123.pdf");
}

TEST(PathAsText, InvalidUtf8BecomesTheReplacementCharacter) {
    EXPECT_EQ(path_as_text("/home/ayşe/sorvek.db"), "/home/ayşe/sorvek.db");
    // The literal is split before "b" because a hexadecimal escape takes every hex digit that
    // follows, and \xffb would not fit a char. EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(path_as_text(std::string("/a\xff" "b")), "/a\xEF\xBF\xBD" "b");
    // An encoded surrogate half is not UTF-8 either.
    EXPECT_EQ(path_as_text(std::string("/\xED\xA0\x80.db")).find("\xED\xA0"), std::string::npos);
    // Only the presence of a replacement character is checked, not how many stand for the three
    // bytes.
    EXPECT_NE(path_as_text(std::string("/\xED\xA0\x80.db")).find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(BadgeLists, SplitTrimAndCompareByteForByte) {
    EXPECT_EQ(read_badge_list("Bronz Okur, Gümüş Okur"), (std::vector<std::string>{"Bronz Okur", "Gümüş Okur"}));
    // Entries that are empty after trimming are dropped, so stray commas never yield a badge with
    // an empty name.
    EXPECT_EQ(read_badge_list(" ,Bronz Okur ,, Altın Okur,  "), (std::vector<std::string>{"Bronz Okur", "Altın Okur"}));
    EXPECT_TRUE(read_badge_list(" , ,").empty());
    // The first list is the current one and the second the earlier one: the result holds what the
    // first has and the second lacks.
    EXPECT_EQ(new_badges("Bronz Okur, Gümüş Okur", "Bronz Okur"), (std::vector<std::string>{"Gümüş Okur"}));
    EXPECT_EQ(new_badges("Bronz Okur", "bronz okur"), (std::vector<std::string>{"Bronz Okur"}));
    // Both sides are split and trimmed before the comparison, so spacing and a trailing comma do
    // not make a badge new.
    EXPECT_TRUE(new_badges("Bronz Okur", " Bronz Okur ,").empty());
}

TEST(EscapeHtml, TheFiveCharactersOnceEach) {
    // The input counts as plain text, so an existing "&amp;" is escaped again to "&amp;amp;". The
    // ampersands that the escaping itself adds must not be escaped a second time.
    EXPECT_EQ(escape_html(R"(A&B <i>"x"</i> 'y' &amp;)"),
              "A&amp;B &lt;i&gt;&quot;x&quot;&lt;/i&gt; &#39;y&#39; &amp;amp;");
    EXPECT_EQ(escape_html("Çağla Öz"), "Çağla Öz");
}

TEST(CertificateFileName, FirstThenNumberedNames) {
    const std::chrono::year_month_day day{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{9}};
    // Number 1 adds no suffix, and month and day are padded to two digits, so 9 March gives 0309.
    EXPECT_EQ(certificate_file_name(day, 1), "Sorvek_Sertifikalar_20260309.html");
    EXPECT_EQ(certificate_file_name(day, 2), "Sorvek_Sertifikalar_20260309_2.html");
    EXPECT_EQ(certificate_file_name(day, 3), "Sorvek_Sertifikalar_20260309_3.html");
}

}  // namespace
}  // namespace sorvek
