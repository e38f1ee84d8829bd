// The data seal: the SHA-256 of all bytes of a file as 64 lower-case hexadecimal characters. Two
// files with equal sizes and seals count as equal.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace sorvek {

Result<std::string> compute_data_seal(const std::filesystem::path& file);

}  // namespace sorvek
