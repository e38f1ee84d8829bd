// The JSON value every record and command answer is written in (keys keep their order, since the
// page and stored files see them), and the byte list that file contents travel in.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvek {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

}  // namespace sorvek
