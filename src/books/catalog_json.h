// JSON read from the network: parsed only when its nesting stays within a fixed depth, so a
// hostile answer cannot exhaust the stack of the recursive reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/json.h"

namespace sorvek {

inline constexpr std::size_t kNetworkJsonDepth = 64;

// True when no array or object in `text` lies deeper than `max_depth` (strings are skipped).
// Malformed text may pass; the parser refuses it afterwards.
bool json_depth_within(std::string_view text, std::size_t max_depth);

// The parsed value, or nothing for text that is not JSON or nests deeper than `max_depth`.
std::optional<Json> parse_network_json(std::string_view text, std::size_t max_depth = kNetworkJsonDepth);

}  // namespace sorvek
