/*
 * Picks the reader for a spreadsheet's bytes and holds what the readers share: cell lookup, number
 * texts and the builder of sparse sheets. A path is read into memory once and its extension names
 * the format; without a known extension the four readers are tried in turn. A reader hands its
 * cells to `SheetBuilder::add`, gives up when that answers false, and calls `finish` once at the
 * end.
 */
#include "import/spreadsheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sorvek::import {

// Upper-case extensions match nothing: "list.XLS" is opened by trial, while "list.xls" goes to the
// XLS reader alone.
std::optional<SpreadsheetFormat> format_for_extension(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    if (ext == ".xls" || ext == ".xla") return SpreadsheetFormat::xls;
    if (ext == ".xlsx" || ext == ".xlsm" || ext == ".xlam") return SpreadsheetFormat::xlsx;
    if (ext == ".xlsb") return SpreadsheetFormat::xlsb;
    if (ext == ".ods") return SpreadsheetFormat::ods;
    return std::nullopt;
}

static SheetResult read_as(SpreadsheetFormat format, std::string_view bytes) {
    switch (format) {
        case SpreadsheetFormat::xls: return read_xls_first_sheet_of_bytes(bytes);
        case SpreadsheetFormat::xlsx: return read_xlsx_first_sheet_of_bytes(bytes);
        case SpreadsheetFormat::xlsb: return read_xlsb_first_sheet_of_bytes(bytes);
        case SpreadsheetFormat::ods: return read_ods_first_sheet_of_bytes(bytes);
    }
    return std::unexpected(SheetError::open_failed);
}

SheetResult read_first_sheet_of_bytes(std::string_view bytes, std::optional<SpreadsheetFormat> format) {
    if (format) return read_as(*format, bytes);
    for (auto each : {SpreadsheetFormat::xls, SpreadsheetFormat::xlsx, SpreadsheetFormat::xlsb, SpreadsheetFormat::ods}) {
        SheetResult sheet = read_as(each, bytes);
        // `open_failed` alone means "perhaps another format". A missing worksheet or a damaged
        // sheet shows that the reader recognised the file, so that error ends the search and is
        // reported as it is.
        if (sheet || sheet.error() != SheetError::open_failed) return sheet;
    }
    return std::unexpected(SheetError::open_failed);
}

// For callers that fix the format themselves: the extension is not consulted, and the reason for a
// failed read is reduced to `open_failed`.
template <class Read>
static SheetResult read_file(const std::filesystem::path& path, Read&& read) {
    const auto bytes = read_import_file(path.string());
    if (!bytes) return std::unexpected(SheetError::open_failed);
    return read(*bytes);
}

// The outer error says why the file could not be read; the inner result says what its sheet gave.
std::expected<SheetResult, ImportFileError> read_import_sheet(const std::string& path) {
    const auto bytes = read_import_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    return read_first_sheet_of_bytes(*bytes, format_for_extension(std::filesystem::path(path)));
}

SheetResult read_first_sheet(const std::filesystem::path& path) {
    auto sheet = read_import_sheet(path.string());
    if (!sheet) return std::unexpected(SheetError::open_failed);
    return std::move(*sheet);
}
SheetResult read_xls_first_sheet(const std::filesystem::path& path) { return read_file(path, read_xls_first_sheet_of_bytes); }
SheetResult read_xlsx_first_sheet(const std::filesystem::path& path) { return read_file(path, read_xlsx_first_sheet_of_bytes); }
SheetResult read_xlsb_first_sheet(const std::filesystem::path& path) { return read_file(path, read_xlsb_first_sheet_of_bytes); }
SheetResult read_ods_first_sheet(const std::filesystem::path& path) { return read_file(path, read_ods_first_sheet_of_bytes); }

const std::string* find_cell(const SheetRow& row, std::uint32_t column) {
    // The binary search depends on ascending columns, which is how `finish` leaves them.
    auto it = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                               [](const SheetCell& cell, std::uint32_t c) { return cell.column < c; });
    // The search may stop at the next higher column: with cells at 0 and 3, asking for 2 lands on
    // 3 and must answer nullptr.
    if (it == row.cells.end() || it->column != column) return nullptr;
    return &it->text;
}

std::string format_number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return "0";  // also -0
    // Without an exponent the largest double takes 309 digits and the smallest ones a little over
    // 320 decimals, so 400 characters are enough.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

bool SheetBuilder::add(std::uint64_t row, std::uint64_t column, std::string text) {
    // An empty text is not a cell, but the answer still reports a cap passed earlier.
    if (text.empty()) return !over_cap_;
    // Repeated positions count towards the cell cap too, since they are merged only in `finish`.
    if (entries_.size() >= kMaxSheetCells || row > kMaxRowIndex || column > kMaxColumnIndex) {
        over_cap_ = true;
        return false;
    }
    entries_.push_back({row, column, std::move(text)});
    return true;
}

Sheet SheetBuilder::finish() {
    Sheet sheet;
    if (entries_.empty()) return sheet;
    // Stable sort keeps the arrival order among duplicates, so the last one wins below.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::uint64_t first_row = entries_.front().row;
    std::uint64_t first_column = entries_.front().column;
    std::uint64_t last_column = first_column;
    // Sorting gives the first row but not the left-most column. Cells at (4,3) and (6,1) give
    // first row 4, columns 1 to 3 and width 3; they become (0,2) and (2,0).
    for (const Entry& e : entries_) {
        first_column = std::min(first_column, e.column);
        last_column = std::max(last_column, e.column);
    }
    sheet.width = static_cast<std::uint32_t>(last_column - first_column + 1);
    for (Entry& e : entries_) {
        const std::uint64_t row = e.row - first_row;
        const auto column = static_cast<std::uint32_t>(e.column - first_column);
        // Entries arrive sorted by row, so a changed row number is enough to start a new row.
        if (sheet.rows.empty() || sheet.rows.back().index != row) sheet.rows.push_back({row, {}});
        auto& cells = sheet.rows.back().cells;
        if (!cells.empty() && cells.back().column == column) {
            cells.back().text = std::move(e.text);
        } else {
            cells.push_back({column, std::move(e.text)});
        }
    }
    entries_.clear();
    return sheet;
}

}  // namespace sorvek::import
