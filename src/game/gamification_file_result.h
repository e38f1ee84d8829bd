// The answer of the season close and of the certificates: the file written and what it holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/json.h"

namespace sorvek {

struct GamificationFileResult {
    std::string path;  // full path of the written file
    std::uint64_t student_count = 0;
    std::uint64_t item_count = 0;
    std::string message;
};

// A path as UTF-8 text, for answers and the season fingerprint: byte sequences that are not valid
// UTF-8 become U+FFFD, so the text can always be written as JSON.
std::string path_as_text(const std::filesystem::path& path);

// Keys path, studentCount, itemCount, message in this order.
Json to_json(const GamificationFileResult& result);

}  // namespace sorvek
