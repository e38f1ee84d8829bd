/*
 * Opens a ZIP held in memory through libzip and inflates its members in pieces. open() reads the
 * file and hands the bytes to open_bytes(), and read() collects what stream() delivers, so the
 * size cap is enforced in one place. The libzip handle reads from the bytes for as long as it
 * lives, which is why they are kept beside it.
 */
#include "import/zip_archive.h"

#include <zip.h>

#include "import/import_file.h"
#include "import/spreadsheet.h"

namespace sorvek::import {

// zip_discard closes the handle without trying to write anything back.
void ZipArchive::Closer::operator()(zip* archive) const { zip_discard(archive); }

std::optional<ZipArchive> ZipArchive::open_bytes(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays with the caller.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (source == nullptr) return std::nullopt;
    zip_error_init(&error);
    zip* handle = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (handle == nullptr) {
        // A failed open leaves the source with us; after a successful one the archive frees it.
        zip_source_free(source);
        return std::nullopt;
    }
    ZipArchive archive;
    archive.archive_.reset(handle);
    const zip_int64_t entries = zip_get_num_entries(handle, 0);
    if (entries < 0 || entries > kMaxArchiveEntries) return std::nullopt;
    return archive;
}

std::optional<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
    auto bytes = read_import_file(path.string());
    if (!bytes) return std::nullopt;
    // The shared string stays at one address when the ZipArchive is moved, so the views libzip
    // holds remain valid.
    auto owned = std::make_shared<const std::string>(std::move(*bytes));
    auto archive = open_bytes(*owned);
    if (archive) archive->owned_bytes_ = std::move(owned);
    return archive;
}

// Member names of office packages are compared without regard to letter case.
static zip_int64_t locate(zip* archive, std::string_view name) {
    const std::string key(name);
    return zip_name_locate(archive, key.c_str(), ZIP_FL_NOCASE);
}

bool ZipArchive::has(std::string_view name) const { return locate(archive_.get(), name) >= 0; }

bool ZipArchive::stream(std::string_view name,
                        const std::function<bool(std::string_view)>& sink) const {
    const zip_int64_t index = locate(archive_.get(), name);
    if (index < 0) return false;
    zip_file_t* file = zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) return false;
    char buffer[64 * 1024];
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        // The total includes the current chunk and is checked first, so the sink gets no byte of a
        // chunk that passes the cap. Earlier chunks have already been delivered.
        if (total > kMaxMemberBytes || !sink(std::string_view(buffer, static_cast<std::size_t>(got)))) {
            ok = false;
            break;
        }
    }
    zip_fclose(file);
    return ok;
}

std::optional<std::string> ZipArchive::read(std::string_view name) const {
    std::string content;
    const bool ok = stream(name, [&](std::string_view chunk) {
        content.append(chunk);
        return true;
    });
    // Whatever was collected before a failure is dropped, so the caller gets no partial member.
    if (!ok) return std::nullopt;
    return content;
}

}  // namespace sorvek::import
