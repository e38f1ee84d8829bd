// The JSON value every record and command answer is written in (keys keep their order, since the
// page and stored files see them), and the byte list that file contents travel in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvek {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// The decoder's English description of a JSON value's kind, e.g. "integer `5`", "string \"x\"".
std::string describe_json(const Json& value);

}  // namespace sorvek
