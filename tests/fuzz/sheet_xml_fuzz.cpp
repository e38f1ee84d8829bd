// The worksheet XML inside an XLSX: the bytes become the body of <worksheet> in a well-formed
// package, so mutations reach the cell reader instead of dying on the archive's checksums.
#include "import/fixture_writers.h"
#include "import/spreadsheet.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = sorvek::fuzz::write_input_file({}, ".xlsx");
    sorvek::test::write_raw_xlsx(path, std::string(sorvek::fuzz::as_text(data, size)), {"No", "Ad", "Şule"});
    if (auto sheet = sorvek::import::read_xlsx_first_sheet(path)) {
        for (const auto& row : sheet->rows) {
            for (const auto& cell : row.cells) FUZZ_CHECK(cell.column < sheet->width && !cell.text.empty());
        }
    }
    return 0;
}
