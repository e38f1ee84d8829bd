/*
 * Writes a workbook through a temporary file and measures texts for its column widths. The
 * caller's fill works on the open workbook; then the file is closed, flushed and renamed in that
 * order, and a step that fails skips the ones after it. The width helper counts characters rather
 * than bytes, for headers and rows alike.
 */
#include "reports/workbook_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace sorvek {

namespace {

// Works for a directory as well as a file, since fsync needs only a descriptor; false when either
// the opening or the flush fails.
bool sync_path(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

Status save_workbook_replacing(const std::filesystem::path& folder, const std::string& name,
                               const std::function<Status(lxw_workbook*)>& fill, std::string_view cannot_save) {
    // mkstemp reserves a name of our own beside the target, so rename() replaces it in one step.
    std::string temp = (folder / ("." + name + ".XXXXXX")).string();
    // mkstemp edits the pattern in place, hence data(): for rapor.xlsx the six X's become a unique
    // ending.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(std::string(cannot_save));
    ::close(fd);

    lxw_workbook* workbook = workbook_new(temp.c_str());
    if (!workbook) {
        ::unlink(temp.c_str());
        return fail(std::string(cannot_save));
    }
    if (auto filled = fill(workbook); !filled) {
        lxw_workbook_free(workbook);  // frees without writing
        ::unlink(temp.c_str());
        return filled;
    }
    // workbook_close writes the file and frees the workbook whatever it answers.
    const bool saved = workbook_close(workbook) == LXW_NO_ERROR && sync_path(temp, O_RDONLY) &&
                       std::rename(temp.c_str(), (folder / name).c_str()) == 0;
    if (!saved) {
        ::unlink(temp.c_str());
        return fail(std::string(cannot_save));
    }
    (void)sync_path(folder, O_RDONLY | O_DIRECTORY);
    return {};
}

std::size_t utf8_length(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "Ödünç" is 8 bytes
        // but counts 5.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::vector<double> fitted_column_widths(const std::vector<std::string>& headers,
                                         const std::vector<std::vector<std::string>>& rows) {
    std::vector<double> widths(headers.size(), 0.0);
    auto widen = [&](const std::vector<std::string>& cells) {
        // Cells beyond the last header are ignored, and a short row leaves the remaining widths as
        // they are.
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], static_cast<double>(utf8_length(cells[i])));
        }
    };
    widen(headers);
    for (const auto& row : rows) widen(row);
    return widths;
}

}  // namespace sorvek
