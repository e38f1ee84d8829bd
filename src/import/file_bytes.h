// Reading a whole import file, with the operating system's reason when that fails.
#pragma once

#include <expected>
#include <string>

namespace sorvek::import {

// The file's bytes, or the operating system's error text (a folder fails too).
std::expected<std::string, std::string> read_file_bytes(const std::string& path);

}  // namespace sorvek::import
