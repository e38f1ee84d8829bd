// Storing the barcode-label PDF that the page drew: checked, written to the Downloads folder under
// a time-stamped name, and shown with the desktop's handler.
#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string>

#include "common/result.h"
#include "platform/platform.h"

namespace sorvek {

inline constexpr std::size_t kLabelPdfMinBytes = 5;
inline constexpr std::size_t kLabelPdfMaxBytes = 20'971'520;

// "%Y%m%d_%H%M%S_%3f" in local time.
std::string local_file_stamp(std::chrono::system_clock::time_point instant);

// The full path of the saved file. The file is created new (never over an existing one) and
// removed again when it cannot be written whole.
Result<std::filesystem::path> save_barcode_label_pdf(std::span<const std::uint8_t> bytes, Platform& platform);

}  // namespace sorvek
