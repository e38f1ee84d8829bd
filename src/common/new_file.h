// Storing a file the program hands to the user (a PDF, a page): created under a name that was free,
// written whole, flushed to the disk and read back before it is called saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace sorvek {

enum class NewFileError { none, name_taken, cannot_create, cannot_write };

// Creates `path` exclusively (never over an existing file), writes every byte, fsyncs the file and
// its folder, then reads it back and compares. A file it created but could not finish or verify is
// removed, so no half-written file is left under a good-looking name; a file that was already there
// is never touched (name_taken). Callers map the outcome to their own sentences.
NewFileError write_new_file_verified(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace sorvek
