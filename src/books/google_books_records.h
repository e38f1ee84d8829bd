// The records read from a Google Books volumes answer. Reading is strict: one malformed field
// anywhere makes the whole answer unusable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

struct GoogleIdentifier {
    std::string type;
    std::string identifier;
};

struct GoogleImages {
    std::optional<std::string> thumbnail;
};

struct GoogleVolume {
    std::optional<std::string> title;
    std::optional<std::vector<std::string>> authors;
    std::optional<std::string> publisher;
    std::optional<std::string> published_date;
    std::optional<std::uint64_t> page_count;
    std::optional<std::vector<std::string>> categories;
    std::optional<std::string> language;
    std::optional<GoogleImages> image_links;
    std::optional<std::vector<GoogleIdentifier>> industry_identifiers;
};

struct GoogleItem {
    GoogleVolume volume_info;
};

struct GoogleResponse {
    std::uint64_t total_items = 0;
    std::optional<std::vector<GoogleItem>> items;
};

// The response, or a description of the first fault (for the log of a developer, never the user).
Result<GoogleResponse> read_google_response(const Json& value);

}  // namespace sorvek
