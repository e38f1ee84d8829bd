// Whole-file reads and writes for files that hold key material: created 0600, flushed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvek {

// Creates or truncates the file (never through a symbolic link), makes it 0600, writes every
// byte and flushes it to the storage device.
bool write_private_file(const std::filesystem::path& path, std::string_view bytes);

std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Flushes a folder's entries (renames, links) to the storage device; answers whether it could.
bool sync_folder(const std::filesystem::path& folder);

}  // namespace sorvek
