// Writers of small import fixtures: one table of cells written as XLSX (libxlsxwriter), ODS and
// XLSB (assembled with libzip), CSV, and a plain PDF with text lines.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sorvek::test {

using CellValue = std::variant<std::monostate, std::string, double>;
using Table = std::vector<std::vector<CellValue>>;

// A ZIP archive with these members, deflated (the ODS mimetype member stored first).
void write_zip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& members);

// The table placed with its top-left cell at (first_row, first_column), 0-based. Further
// tables become further sheets.
void write_xlsx(const std::filesystem::path& path, const std::vector<Table>& sheets, int first_row = 0,
                int first_column = 0);
void write_ods(const std::filesystem::path& path, const std::vector<Table>& sheets, int first_row = 0,
               int first_column = 0);
void write_xlsb(const std::filesystem::path& path, const std::vector<Table>& sheets, int first_row = 0,
                int first_column = 0);
void write_csv(const std::filesystem::path& path, const Table& table, char delimiter = ';');

// An XLSX assembled by hand around one worksheet XML body (the <sheetData> and anything else
// inside <worksheet>), with optional shared strings.
void write_raw_xlsx(const std::filesystem::path& path, const std::string& sheet_inner,
                    const std::vector<std::string>& shared_strings = {});

// A one-page PDF (standard Helvetica, Turkish letters through the font's encoding) with one
// text line per entry, top to bottom.
std::string make_pdf(const std::vector<std::string>& lines);

void write_file(const std::filesystem::path& path, const std::string& bytes);

// A fresh temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string xml_escape(const std::string& text);

}  // namespace sorvek::test
