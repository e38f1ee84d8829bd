// Reads a written workbook back at the level of its XML parts (libzip + expat), independent of
// the program's own readers: sheet order and names, each cell's type, style and value, the
// column widths, and whether a style is bold and centred.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvek::test {

struct XlsxCell {
    std::string type;   // the t attribute: "" for a number, "s" for a shared string, …
    std::string value;  // a number's text, or the string itself for a shared string
    int style = 0;      // index into the cell formats
};

struct XlsxSheet {
    std::string name;
    std::map<std::string, XlsxCell> cells;  // by reference ("A1")
    std::vector<double> widths;             // the <col> widths in order
};

struct XlsxBook {
    std::vector<XlsxSheet> sheets;     // in the workbook's order
    std::vector<bool> bold_centred;    // per cell format: bold font and horizontally centred
};

std::optional<XlsxBook> read_xlsx_book(const std::filesystem::path& path);

}  // namespace sorvek::test
