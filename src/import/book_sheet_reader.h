// Reading a librarian's spreadsheet of books into import rows: the header row, the seven known
// columns found by their headers, and every non-blank data row as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "import/spreadsheet.h"

namespace sorvek::book_import {

struct BookImportRow {
    std::string sourceFile;
    std::uint64_t rowNumber = 0;  // the header row counts as 1
    std::string bookId;
    std::string isbn;
    std::string title;
    std::string author;
    std::string publisher;
    std::string category;
    std::string shelf;

    bool operator==(const BookImportRow&) const = default;
};

Result<std::vector<BookImportRow>> read_book_import_workbook(std::string_view path);

std::string normalize_header_key(std::string_view text);
std::vector<std::string> normalize_header_row(const import::SheetRow& header, std::uint32_t width);

// The column of the best header for a field: an exact key wins over a key equal without
// blanks, which wins over a key containing an alias longer than 4 bytes; within each kind the
// left-most column wins, then the earlier alias.
std::optional<std::uint32_t> find_header_column(const std::vector<std::string>& keys,
                                                const std::vector<std::string_view>& aliases);

std::string read_import_cell(const import::SheetRow& row, std::optional<std::uint32_t> column);

}  // namespace sorvek::book_import
