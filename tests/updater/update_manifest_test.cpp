/*
 * Pins down two pure functions of the updater: the version comparison and the manifest parser. The
 * comparison is driven by a table, while the parser gets one good manifest and then groups of bad
 * ones. Exact error sentences are compared, because they tell a malformed manifest from one that
 * is nested too deeply.
 */
#include "updater/update_manifest.h"

#include <gtest/gtest.h>

namespace sorvek {
namespace {

TEST(UpdateVersions, OnlyALaterDottedVersionIsNewer) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"2.1.3", "2.1.2", true},
        {"2.1.10", "2.1.9", true},
        {"3", "2.9.9", true},
        {"2.1.2.1", "2.1.2", true},
        {"2.1.2", "2.1.2", false},
        {"2.1.2.0", "2.1.2", false},
        {"2.1.1", "2.1.2", false},
        {"2.0.99", "2.1.0", false},
        {"v2.2.0", "2.1.2", false},
        {"2.2.0-beta", "2.1.2", false},
        {"2..3", "2.1.2", false},
        {"", "2.1.2", false},
    };
    for (const auto& [candidate, current, newer] : cases)
        EXPECT_EQ(is_newer_version(candidate, current), newer) << candidate << " vs " << current;
}

TEST(UpdateManifest, ReadsTheFieldsAndRefusesIncompleteManifests) {
    auto offer = parse_update_manifest(
        R"({"version":"2.1.3","notes":"Düzeltmeler","pub_date":"2026-12-01","url":"https://example.invalid/s","signature":"c2ln"})");
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->version, "2.1.3");
    EXPECT_EQ(offer->notes, "Düzeltmeler");
    EXPECT_EQ(offer->date, "2026-12-01");
    EXPECT_EQ(offer->url, "https://example.invalid/s");
    EXPECT_EQ(offer->signature, "c2ln");

    // Covers text that is not a JSON object, a missing signature, a missing url, a version without
    // numbers, and a version given as a number instead of a string.
    for (const char* bad : {
             "", "[]", "{", R"({"version":"2.1.3","url":"u"})", R"({"version":"2.1.3","signature":"s"})",
             R"({"version":"latest","url":"u","signature":"s"})", R"({"version":213,"url":"u","signature":"s"})"}) {
        auto refused = parse_update_manifest(bad);
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error(), "Güncelleme bilgisi okunamadı.");
    }
}

// The manifest comes from the network: a member nested thousands of levels deep, anywhere, is
// refused with a sentence before any tree is built, and the members after it change nothing.
TEST(UpdateManifest, DeeplyNestedManifestsAreRefusedWithASentence) {
    // Holds every required member without the braces, so it can stand before or after the deep
    // value and depth remains the sole reason for refusal.
    const std::string tail = R"("version":"2.1.3","url":"https://example.invalid/s","signature":"c2ln")";
    for (std::size_t levels : {std::size_t{10'000}, std::size_t{1'000'000}}) {
        for (bool arrays : {false, true}) {
            std::string deep;
            for (std::size_t i = 0; i < levels; ++i) deep += arrays ? "[" : R"({"a":)";
            deep += "1";
            // Closes exactly as many levels as were opened, so the text is well-formed JSON. With
            // two object levels it would be {"a":{"a":1}}.
            deep.append(levels, arrays ? ']' : '}');
            // Puts the deep value in a known member before and after the required ones, in an
            // unknown member inside an array, and at the root, where no version exists and the
            // depth message must still win.
            const std::string manifests[] = {
                R"({"notes":)" + deep + "," + tail + "}",
                "{" + tail + R"(,"notes":)" + deep + "}",
                "{" + tail + R"(,"extra":[)" + deep + "]}",
                deep,
            };
            for (const auto& text : manifests) {
                auto refused = parse_update_manifest(text);
                ASSERT_FALSE(refused.has_value()) << levels;
                EXPECT_EQ(refused.error(), "Güncelleme bilgisi çok derin iç içe değerler içerdiği için okunamadı.");
            }
        }
    }
    // Ordinary nesting is still read.
    auto offer = parse_update_manifest("{" + tail + R"(,"platforms":{"linux":{"x86_64":{"url":"u"}}}})");
    // Four nested objects, counting the root, are within the limit, and the unknown member is
    // ignored.
    ASSERT_TRUE(offer.has_value()) << offer.error();
    EXPECT_EQ(offer->version, "2.1.3");
}

}  // namespace
}  // namespace sorvek
