// The data seal: the SHA-256 of all bytes of a file as 64 lower-case hexadecimal characters. Two
// files with equal sizes and seals count as equal.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace sorvek {

inline constexpr const char* kSealCannotOpen = "Veritabanı dosyası doğrulama için açılamadı.";

Result<std::string> compute_data_seal(const std::filesystem::path& file);

struct SealPair {
    std::string first, second;
};

// The seals of two files, computed at the same time on two threads (each file is read whole, so
// the pair costs about one seal's time). A failure is reported for the first file before the second.
Result<SealPair> compute_data_seals(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace sorvek
