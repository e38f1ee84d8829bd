// One spreadsheet format as a fuzz target: the bytes as a file of that format through its sheet
// reader, and a sheet that opens through both import readers that read workbooks.
#pragma once
#include "import/book_sheet_reader.h"
#include "import/class_list_reader.h"
#include "import/spreadsheet.h"
#include "support/fuzz_file.h"

namespace sorvek::fuzz {

inline int fuzz_sheet(const std::uint8_t* data, std::size_t size, std::string_view extension,
                      import::SheetResult (*read)(const std::filesystem::path&)) {
    const auto path = write_input_file(as_text(data, size), extension);
    auto sheet = read(path);
    if (!sheet) return 0;
    FUZZ_CHECK(sheet->rows.size() <= import::kMaxSheetCells);
    for (const auto& row : sheet->rows) {
        for (const auto& cell : row.cells) FUZZ_CHECK(cell.column < sheet->width && !cell.text.empty());
    }
    (void)book_import::read_book_import_workbook(path.string());
    (void)student_import::parse_student_workbook(path.string());
    return 0;
}

}  // namespace sorvek::fuzz
