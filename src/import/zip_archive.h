// Read-only access to the members of a ZIP archive (XLSX, XLSB, ODS) with the caps of an
// untrusted import file: a bounded member count and bounded decompressed sizes, counted on the
// bytes actually inflated rather than the sizes the archive declares.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace sorvek::import {

class ZipArchive {
public:
    // Nothing when the file is missing, not a ZIP archive or lists too many members.
    static std::optional<ZipArchive> open(const std::filesystem::path& path);

    bool has(std::string_view name) const;
    // The whole member, or nothing when it is missing, damaged or larger than the cap.
    std::optional<std::string> read(std::string_view name) const;
    // Hands the member to `sink` in chunks; false when it is missing, damaged, larger than the
    // cap, or when `sink` answers false.
    bool stream(std::string_view name, const std::function<bool(std::string_view)>& sink) const;

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    std::unique_ptr<zip, Closer> archive_;
};

}  // namespace sorvek::import
