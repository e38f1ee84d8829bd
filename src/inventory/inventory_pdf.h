// Storing the counting-report PDF that the page drew: checked for its size and signature, then
// created as a new file in the Downloads folder under a time-stamped name.
#pragma once

#include <chrono>
#include <filesystem>
#include <span>

#include "common/result.h"

namespace sorvek {

inline constexpr std::size_t kInventoryPdfMinBytes = 5;
inline constexpr std::size_t kInventoryPdfMaxBytes = 25'000'000;

// Answers the full path of "Sorvek_Demirbas_Sayimi_<local stamp>.pdf" in `downloads`. A name that
// is taken is never overwritten ("PDF dosyası oluşturulamadı."); a file that could not be written
// whole is removed ("PDF kaydedilemedi.").
Result<std::filesystem::path> save_inventory_pdf(std::span<const std::uint8_t> bytes,
                                                 const Result<std::filesystem::path>& downloads,
                                                 std::chrono::system_clock::time_point now);

}  // namespace sorvek
