/*
 * Writes rows of text to an XLSX file through libxlsxwriter and makes up book lists in the same
 * row form, so that a generated list can be passed straight to the writer. The content depends on
 * the arguments alone, which keeps generated files repeatable. A workbook that cannot be created
 * or closed ends in an exception.
 */
#include "book_import/book_sheet.h"

#include <stdexcept>

#include <xlsxwriter.h>

namespace sorvek::test {

void write_book_sheet(const std::filesystem::path& path, const SheetRows& rows) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (!workbook) throw std::runtime_error("workbook_new failed");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // An empty string leaves the cell out of the sheet altogether, so a book without a
            // number has no number cell.
            if (rows[r][c].empty()) continue;
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), rows[r][c].c_str(), nullptr);
        }
    }
    // Closing is the step that writes the file and frees the workbook, so it must come last and
    // its result must be checked.
    if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("workbook_close failed");
}

SheetRows generated_books(std::size_t count, bool numbered, const std::string& prefix) {
    SheetRows rows{{"Demirbaş", "ISBN", "Kitap Adı", "Yazar", "Raf"}};
    rows.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = std::to_string(i + 1);
        // The index counts from 0 and the number from 1: with four numbered books, indexes 1 and 3
        // get DOS2 and DOS4, while 0 and 2 stay blank.
        const bool with_number = numbered && i % 2 == 1;
        rows.push_back({with_number ? prefix + n : "", "978" + n, "Kitap " + n, "Yazar " + n, "R" + std::to_string(i % 7)});
    }
    return rows;
}

}  // namespace sorvek::test
