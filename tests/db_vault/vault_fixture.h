// A private temporary folder per test, a Platform wired to the real Secret Service, and small file
// helpers for looking at what the vault left on disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <expected>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/secret_store.h"

namespace sorvek::testing {

namespace fs = std::filesystem;

// The error of a result, or none when it succeeded (reading .error() of a success is undefined).
template <class T, class E>
std::optional<E> error_of(const std::expected<T, E>& result) {
    if (result) return std::nullopt;
    return result.error();
}

inline std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put_file(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline unsigned file_mode(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sorvek-vault-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        database = folder / "sorvek.db";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
    fs::path database;
};

// Tests of the vault against the desktop's real Secret Service (scripts/with-keyring.sh).
class RealVault : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        platform.secrets = make_secret_service_store();
    }
    Platform platform;
};

}  // namespace sorvek::testing
