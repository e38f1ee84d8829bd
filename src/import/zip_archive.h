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
    // Nothing when the bytes are not a ZIP archive or list too many members. The archive reads
    // from `bytes`, which must outlive it.
    static std::optional<ZipArchive> open_bytes(std::string_view bytes);
    // The same over a file read through `read_import_file`; the archive keeps its bytes.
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
    std::shared_ptr<const std::string> owned_bytes_;  // only when opened from a file
    std::unique_ptr<zip, Closer> archive_;
};

}  // namespace sorvek::import
