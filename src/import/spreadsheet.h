// The shared spreadsheet layer: the first worksheet of an XLS, XLSX/XLSM/XLAM, XLSB or ODS
// file as the used rectangle of cell texts. Import files are untrusted, so the sheet is kept
// sparse (only cells with text), and every reader works under the caps below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_file.h"

namespace sorvek::import {

// Largest decompressed size of one archive member (sheet XML, shared strings, binary records).
inline constexpr std::uint64_t kMaxMemberBytes = 256ull * 1024 * 1024;
// Largest number of members an archive may list before we refuse to open it.
inline constexpr std::int64_t kMaxArchiveEntries = 10000;
// Largest number of non-empty cells one sheet may hold (repeated ODS cells included).
inline constexpr std::size_t kMaxSheetCells = 2'000'000;
// Largest text of one cell or one shared string, in bytes.
inline constexpr std::size_t kMaxCellTextBytes = 1024 * 1024;
// Cell positions beyond these are refused rather than represented: text right of column XFD
// (the widest sheet of the office formats), or below row 2^32.
inline constexpr std::uint64_t kMaxRowIndex = 1ull << 32;
inline constexpr std::uint64_t kMaxColumnIndex = 16383;

struct SheetCell {
    std::uint32_t column = 0;  // 0 = the left-most column of the used rectangle
    std::string text;          // the cell's plain text, never empty
};

struct SheetRow {
    std::uint64_t index = 0;  // 0 = the first row of the used rectangle
    std::vector<SheetCell> cells;  // ascending columns
};

// The used rectangle: rows that hold at least one cell, in order. Rows without cells are
// absent; their indexes are simply skipped.
struct Sheet {
    std::vector<SheetRow> rows;
    std::uint32_t width = 0;  // columns in the rectangle
};

enum class SheetError {
    open_failed,       // not this format, missing, unreadable
    no_worksheet,      // the workbook lists no worksheet
    sheet_unreadable,  // the first worksheet is damaged or over a cap
};

using SheetResult = std::expected<Sheet, SheetError>;

enum class SpreadsheetFormat { xls, xlsx, xlsb, ods };

// The format that a (case-sensitive) extension names, or nothing when the formats must be tried.
std::optional<SpreadsheetFormat> format_for_extension(const std::filesystem::path& path);

// The readers work on the file's bytes, read once by `read_import_file`. With a format (the
// one the extension names) there is no second try; without one, XLS, XLSX, XLSB and ODS are
// tried in turn and the first that opens is kept.
SheetResult read_first_sheet_of_bytes(std::string_view bytes, std::optional<SpreadsheetFormat> format);

SheetResult read_xls_first_sheet_of_bytes(std::string_view bytes);
SheetResult read_xlsx_first_sheet_of_bytes(std::string_view bytes);
SheetResult read_xlsb_first_sheet_of_bytes(std::string_view bytes);
SheetResult read_ods_first_sheet_of_bytes(std::string_view bytes);

// The first sheet of an import file, read through `read_import_file` (the format named by the
// path's extension, else tried in turn), or why the file itself could not be read. The file's
// bytes are gone once the sheet is built.
std::expected<SheetResult, ImportFileError> read_import_sheet(const std::string& path);

// The same when only the sheet matters: a file that cannot be read does not open.
SheetResult read_first_sheet(const std::filesystem::path& path);
SheetResult read_xls_first_sheet(const std::filesystem::path& path);
SheetResult read_xlsx_first_sheet(const std::filesystem::path& path);
SheetResult read_xlsb_first_sheet(const std::filesystem::path& path);
SheetResult read_ods_first_sheet(const std::filesystem::path& path);

// The text of the cell at `column` of `row`, or nullptr for an empty cell.
const std::string* find_cell(const SheetRow& row, std::uint32_t column);

// Shortest decimal text that reads back as the same double, never with an exponent, without
// a fractional part when the value is whole.
std::string format_number(double value);

// Collects cells in any order and yields the sparse used rectangle. Empty texts are dropped;
// a repeated position keeps its last text.
class SheetBuilder {
public:
    // False once the cell cap is passed; the reader then reports the sheet unreadable.
    bool add(std::uint64_t row, std::uint64_t column, std::string text);
    bool over_cap() const { return over_cap_; }
    Sheet finish();

private:
    struct Entry {
        std::uint64_t row;
        std::uint64_t column;
        std::string text;
    };
    std::vector<Entry> entries_;
    bool over_cap_ = false;
};

}  // namespace sorvek::import
