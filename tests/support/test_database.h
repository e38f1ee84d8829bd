// Helpers for tests that need real encrypted databases: a private temporary folder, a random key
// standing in for the device key, and a new library database built with the real creation script.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "db/connection.h"

namespace sorvek::test {

// A folder of its own (0700) under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// 32 random bytes in standard Base64 (44 characters), the form of a device key.
std::string random_key();

// Keys of a file without a key envelope: it opens with `key` as the compatibility key.
DatabaseKeys compatibility_keys(std::string key);

// Creates a new library database at `path` (schema and default settings) encrypted with `key`.
Status create_library_database(const std::filesystem::path& path, std::string_view key);

// Writes `bytes` to a new file.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace sorvek::test
