// The one way an import reads a file: opened without blocking, checked on the open descriptor
// (a regular file, not over the cap) and read whole from that same descriptor, so nothing can
// put a pipe, a device or a larger file in its place between the check and the read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace sorvek::import {

// The largest file an import reads. Real class lists and book lists are well under a megabyte;
// the cap keeps a wrong pick from filling the memory.
inline constexpr std::uint64_t kMaxImportFileBytes = 32ull * 1024 * 1024;

// The most data rows one import file may give. A school's lists hold a few thousand; the limit
// keeps the preview of a file at the size cap (its rows, the answer) within a few times the file.
inline constexpr std::size_t kMaxImportRows = 50'000;

struct ImportFileError {
    // True for a folder, device, pipe or socket (or a link to one), or a file over the cap.
    bool refused = false;
    // Refused: the Turkish sentence saying why. Otherwise the operating system's error text.
    std::string text;
};

std::expected<std::string, ImportFileError> read_import_file(const std::string& path);

// A reader's sentence for a file it could not read: `sentence` for a file that could not be
// opened or read, followed by the refusal's own sentence for a file that was refused.
std::string import_file_sentence(std::string_view sentence, const ImportFileError& error);

// The sentence that follows a reader's own when a file holds more rows than `kMaxImportRows`.
std::string too_many_rows_sentence();

}  // namespace sorvek::import
