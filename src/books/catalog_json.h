// JSON read from the network: parsed only when its nesting stays within the shared limit, so a
// hostile answer cannot exhaust the stack of the recursive reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/json.h"
#include "common/json_depth.h"

namespace sorvek {

// The parsed value, or nothing for text that is not JSON or nests deeper than `max_depth`.
std::optional<Json> parse_network_json(std::string_view text, std::size_t max_depth = kJsonNestingLimit);

}  // namespace sorvek
