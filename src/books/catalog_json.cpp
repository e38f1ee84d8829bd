/*
 * Checks nesting before parsing, and turns both excess depth and malformed text into an empty
 * optional.
 */
#include "books/catalog_json.h"

namespace sorvek {

std::optional<Json> parse_network_json(std::string_view text, std::size_t max_depth) {
    if (find_excess_nesting(text, max_depth)) return std::nullopt;
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace sorvek
