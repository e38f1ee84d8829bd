// What a spreadsheet file holds beyond its cell texts, read from its XML parts (libzip + expat):
// the sheet names in order, each cell's type and style, the header style's font and alignment, and
// the column widths.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvek::test {

struct XlsxCell {
    std::string ref;   // "A1"
    std::string type;  // the t attribute: "s" for a shared text, "" for a number, ...
    int style = 0;     // the s attribute
};

struct XlsxStyle {
    bool bold = false;
    std::string horizontal;  // alignment, empty when none
};

struct XlsxParts {
    std::vector<std::string> sheet_names;
    std::vector<XlsxCell> cells;              // of the first sheet, in document order
    std::map<int, double> column_widths;      // of the first sheet, by 1-based column
    std::vector<XlsxStyle> cell_styles;       // cellXfs in order
};

std::optional<XlsxParts> read_xlsx_parts(const std::filesystem::path& path);

// One attribute value or element text of a workbook's XML parts.
struct XlsxValue {
    std::string part;     // "xl/worksheets/sheet1.xml"
    std::string element;  // "col", "pageMargins", "v", ...
    std::string name;     // the attribute's name, empty for the element's text
    std::string value;
};

// Every attribute value and non-blank element text of every XML part but the shared texts, which
// hold the cells' texts as the user wrote them.
std::optional<std::vector<XlsxValue>> read_xlsx_values(const std::filesystem::path& path);

}  // namespace sorvek::test
