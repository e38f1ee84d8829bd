/*
 * Opens a spreadsheet as the zip archive it is and turns its XML into plain structures that tests
 * can compare. One path reads three fixed parts through namespace-aware handlers and joins cell
 * formats to their fonts after parsing; the other walks the archive's members and gathers
 * attributes and texts with expat directly. Both answer nullopt as soon as a part can't be read or
 * parsed, so a caller never gets half a result.
 */
#include "reports/xlsx_parts.h"

#include <cstdlib>

#include <expat.h>
#include <zip.h>

#include "import/xml_reader.h"
#include "import/zip_archive.h"

namespace sorvek::test {

namespace {

using import::XmlAttributes;
using import::XmlName;

// The handlers write through plain pointers, which must be set before parse_xml runs and must
// outlive it.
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
            // One col element can cover a run of columns, so it is spread out: min 1, max 3 and
            // width 12 give three entries of 12. An element lacking one of the three attributes is
            // passed over.
            if (min && max && width)
                for (int column = std::atoi(min); column <= std::atoi(max); ++column)
                    parts->column_widths[column] = std::strtod(width, nullptr);
        }
    }
    void end(XmlName) override {}
    void text(std::string_view) override {}
};

// The two flags keep the handler to the right lists: in a styles part, font also occurs inside
// differential formats and xf inside cellStyleXfs, and counting those would shift the indexes that
// cells and formats refer to.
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
            // A missing fontId counts as font 0. The alignment starts empty and is filled in if an
            // alignment child follows, which is why that branch changes the last entry.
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

// Collects attributes and texts without namespace processing: the names keep their prefixes.
struct ValueCollector {
    std::string part;
    std::vector<XlsxValue>* values;
    std::vector<std::pair<std::string, std::string>> open;  // element and its text so far

    static void on_start(void* data, const XML_Char* element, const XML_Char** attributes) {
        auto& self = *static_cast<ValueCollector*>(data);
        // Expat passes names and values alternately in one array ended by a null, hence the step
        // of two.
        for (int i = 0; attributes[i]; i += 2) self.values->push_back({self.part, element, attributes[i], attributes[i + 1]});
        self.open.emplace_back(element, "");
    }
    static void on_end(void* data, const XML_Char*) {
        auto& self = *static_cast<ValueCollector*>(data);
        // The text is moved out before the pop, which destroys the entry.
        auto [element, text] = std::move(self.open.back());
        self.open.pop_back();
        if (text.find_first_not_of(" \t\r\n") != std::string::npos) self.values->push_back({self.part, element, "", text});
    }
    static void on_text(void* data, const XML_Char* text, int length) {
        auto& self = *static_cast<ValueCollector*>(data);
        // Expat may deliver one run of text in several calls, so pieces are appended to the
        // innermost open element and judged at its end tag.
        if (!self.open.empty()) self.open.back().second.append(text, static_cast<std::size_t>(length));
    }
};

bool collect_values(const std::string& part, const std::string& document, std::vector<XlsxValue>& values) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    ValueCollector collector{part, &values, {}};
    XML_SetUserData(parser, &collector);
    XML_SetElementHandler(parser, ValueCollector::on_start, ValueCollector::on_end);
    XML_SetCharacterDataHandler(parser, ValueCollector::on_text);
    // The whole document goes in as one final piece, so an element left open counts as an error
    // too.
    const bool parsed = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return parsed;
}

std::vector<std::string> member_names(const std::filesystem::path& path) {
    std::vector<std::string> names;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)) names.emplace_back(name);
    // The archive was only read, so it is discarded, which closes it without writing.
    zip_discard(archive);
    return names;
}

}  // namespace

std::optional<std::vector<XlsxValue>> read_xlsx_values(const std::filesystem::path& path) {
    auto archive = import::ZipArchive::open(path);
    if (!archive) return std::nullopt;
    std::vector<XlsxValue> values;
    for (const std::string& name : member_names(path)) {
        // Relationship parts end in .rels but are XML as well.
        if (name == "xl/sharedStrings.xml" || !(name.ends_with(".xml") || name.ends_with(".rels"))) continue;
        auto document = archive->read(name);
        if (!document || !collect_values(name, *document, values)) return std::nullopt;
    }
    return values;
}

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
    // Fonts are looked up only now, when both lists are complete. With fonts {false, true}, font
    // id 1 gives bold, while id 5 lies outside the list and gives not bold. The order of xfs is
    // kept because a cell's style number is an index into cell_styles.
    for (const auto& [font, horizontal] : style.xfs) {
        const bool bold = font >= 0 && static_cast<std::size_t>(font) < style.font_bold.size() && style.font_bold[font];
        parts.cell_styles.push_back(XlsxStyle{bold, horizontal});
    }
    return parts;
}

}  // namespace sorvek::test
