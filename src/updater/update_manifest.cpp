/*
 * Reads the release manifest into an UpdateOffer and compares dotted versions. Both rest on
 * dotted_numbers, so an offer that parses has a version that can be compared.
 */
#include "updater/update_manifest.h"

#include <charconv>
#include <optional>
#include <vector>

#include "common/json.h"
#include "common/json_depth.h"
#include "common/result.h"

namespace sorvek {

namespace {
constexpr const char* kUnreadable = "Güncelleme bilgisi okunamadı.";

// Splits at the dots and reads each part as a decimal number: "2.1.10" gives {2, 1, 10}. An empty
// part as in "2..1", a leftover as in "1-beta" or a number too large for unsigned long gives
// nullopt.
std::optional<std::vector<unsigned long>> dotted_numbers(std::string_view text) {
    std::vector<unsigned long> parts;
    while (true) {
        auto dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        unsigned long value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

// A missing member and one that is not a string both come back empty, so the caller tests for
// emptiness alone.
std::string text_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

Result<UpdateOffer> parse_update_manifest(std::string_view text) {
    // The manifest comes from the network: a text nested too deep is refused before any tree.
    if (find_excess_nesting(text)) return fail("Güncelleme bilgisi çok derin iç içe değerler içerdiği için okunamadı.");
    // The false turns exceptions off; malformed text yields a discarded value instead.
    Json manifest = Json::parse(text.begin(), text.end(), nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) return fail(kUnreadable);
    UpdateOffer offer{text_member(manifest, "version"), text_member(manifest, "notes"),
                      text_member(manifest, "pub_date"), text_member(manifest, "url"),
                      text_member(manifest, "signature")};
    // Notes and date may be empty; version, address and signature are required.
    if (!dotted_numbers(offer.version) || offer.url.empty() || offer.signature.empty()) return fail(kUnreadable);
    return offer;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
    auto a = dotted_numbers(candidate);
    auto b = dotted_numbers(current);
    if (!a || !b) return false;
    // Pads the shorter version with zeros, so "2.1" equals "2.1.0". Unpadded, the longer vector
    // would compare as greater.
    a->resize(std::max(a->size(), b->size()), 0);
    b->resize(a->size(), 0);
    return *a > *b;
}

}  // namespace sorvek
