#include "reports/xlsx_parts.h"

#include <cstdlib>

#include "import/xml_reader.h"
#include "import/zip_archive.h"

namespace sorvek::test {

namespace {

using import::XmlAttributes;
using import::XmlName;

struct WorkbookHandler : import::XmlHandler {
    std::vector<std::string>* names;
    void start(XmlName name, const XmlAttributes& attributes) override {
        if (name.local == "sheet")
            if (const char* value = attributes.find("name")) names->push_back(value);
    }
    void end(XmlName) override {}
    void text(std::string_view) override {}
};

struct SheetHandler : import::XmlHandler {
    XlsxParts* parts;
    void start(XmlName name, const XmlAttributes& attributes) override {
        if (name.local == "c") {
            XlsxCell cell;
            if (const char* r = attributes.find("r")) cell.ref = r;
            if (const char* t = attributes.find("t")) cell.type = t;
            if (const char* s = attributes.find("s")) cell.style = std::atoi(s);
            parts->cells.push_back(std::move(cell));
        } else if (name.local == "col") {
            const char* min = attributes.find("min");
            const char* max = attributes.find("max");
            const char* width = attributes.find("width");
            if (min && max && width)
                for (int column = std::atoi(min); column <= std::atoi(max); ++column)
                    parts->column_widths[column] = std::strtod(width, nullptr);
        }
    }
    void end(XmlName) override {}
    void text(std::string_view) override {}
};

struct StylesHandler : import::XmlHandler {
    std::vector<bool> font_bold;
    std::vector<std::pair<int, std::string>> xfs;  // font id, horizontal alignment
    bool in_fonts = false, in_cell_xfs = false;
    void start(XmlName name, const XmlAttributes& attributes) override {
        if (name.local == "fonts") in_fonts = true;
        else if (name.local == "cellXfs") in_cell_xfs = true;
        else if (in_fonts && name.local == "font") font_bold.push_back(false);
        else if (in_fonts && name.local == "b" && !font_bold.empty()) font_bold.back() = true;
        else if (in_cell_xfs && name.local == "xf") {
            const char* font = attributes.find("fontId");
            xfs.emplace_back(font ? std::atoi(font) : 0, "");
        } else if (in_cell_xfs && name.local == "alignment" && !xfs.empty()) {
            if (const char* horizontal = attributes.find("horizontal")) xfs.back().second = horizontal;
        }
    }
    void end(XmlName name) override {
        if (name.local == "fonts") in_fonts = false;
        if (name.local == "cellXfs") in_cell_xfs = false;
    }
    void text(std::string_view) override {}
};

}  // namespace

std::optional<XlsxParts> read_xlsx_parts(const std::filesystem::path& path) {
    auto archive = import::ZipArchive::open(path);
    if (!archive) return std::nullopt;
    auto workbook = archive->read("xl/workbook.xml");
    auto sheet = archive->read("xl/worksheets/sheet1.xml");
    auto styles = archive->read("xl/styles.xml");
    if (!workbook || !sheet || !styles) return std::nullopt;

    XlsxParts parts;
    WorkbookHandler names;
    names.names = &parts.sheet_names;
    SheetHandler cells;
    cells.parts = &parts;
    StylesHandler style;
    if (!import::parse_xml(*workbook, names) || !import::parse_xml(*sheet, cells) || !import::parse_xml(*styles, style))
        return std::nullopt;
    for (const auto& [font, horizontal] : style.xfs) {
        const bool bold = font >= 0 && static_cast<std::size_t>(font) < style.font_bold.size() && style.font_bold[font];
        parts.cell_styles.push_back(XlsxStyle{bold, horizontal});
    }
    return parts;
}

}  // namespace sorvek::test
