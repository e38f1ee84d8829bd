/*
 * Builds the files the import tests read: spreadsheets in several formats, delimited text, raw ZIP
 * packages and a one-page PDF returned as a string. A table cell holds a string, a double or
 * neither, and the table writers branch on that; neither means a blank cell. The ODS, XLSB and raw
 * XLSX writers assemble their parts in memory and hand them to write_zip, while write_xlsx leaves
 * the packaging to libxlsxwriter. The spreadsheet table writers can shift the table by a
 * zero-based first row and column, so that its data need not start at A1. A file that cannot be
 * created is reported by throwing std::runtime_error.
 */
#include "import/fixture_writers.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include <unicode/unistr.h>

namespace sorvek::test {

// The bytes go out exactly as given, including line ends and invalid UTF-8, which several tests
// depend on. An existing file is replaced.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvek-import-XXXXXX").string();
    // mkdtemp creates the folder and overwrites the six X characters in the buffer with a unique
    // suffix. The buffer must therefore be writable, and path_ can only be set from it afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code does not throw on file system errors, as a destructor must
    // not. A folder that cannot be removed is simply left behind.
    std::filesystem::remove_all(path_, ignored);
}

// Works byte by byte, which is enough for UTF-8: the bytes of a multi-byte character are 0x80 or
// above and never equal one of the four escaped characters. The apostrophe stays as it is, so the
// result fits element text and double-quoted attributes, not single-quoted ones.
std::string xml_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Members are added in the order given, which matters to callers whose format wants a certain
// entry first. An existing archive at the path is emptied first.
void write_zip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& [name, content] : members) {
        // The final 0 means libzip neither copies nor frees the buffer. It reads the content only
        // in zip_close, so the strings in `members` have to stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        // With the overwrite flag a repeated name replaces the earlier member instead of failing.
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) throw std::runtime_error("zip_file_add failed");
        // OpenDocument wants its mimetype entry uncompressed, so that the type can be recognised
        // from the raw bytes of the package. Other members are deflated.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 name == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The archive is actually written here, so a full disk or an unwritable path shows up at this
    // call and not while adding members.
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
}

// Cell (r, c) of the table lands at row first_row + r and column first_column + c, both
// zero-based: with offsets 2 and 1 the first cell is B3. Passing no name lets the library number
// the sheets itself.
void write_xlsx(const std::filesystem::path& path, const std::vector<Table>& sheets, int first_row, int first_column) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    for (const Table& table : sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
        for (std::size_t r = 0; r < table.size(); ++r) {
            for (std::size_t c = 0; c < table[r].size(); ++c) {
                const auto row = static_cast<lxw_row_t>(first_row + static_cast<int>(r));
                const auto col = static_cast<lxw_col_t>(first_column + static_cast<int>(c));
                if (const auto* s = std::get_if<std::string>(&table[r][c])) {
                    // Without a format, libxlsxwriter writes no cell at all for an empty string,
                    // so an empty text and a blank value look the same in the file.
                    worksheet_write_string(sheet, row, col, s->c_str(), nullptr);
                } else if (const auto* d = std::get_if<double>(&table[r][c])) {
                    worksheet_write_number(sheet, row, col, *d, nullptr);
                }
            }
        }
    }
    // Closing both writes the file and frees the workbook, so neither the workbook nor its sheets
    // may be used afterwards.
    if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("workbook_close failed");
}

namespace {

// A number is stored twice, as the exact value in the attribute and as rounded text in the
// paragraph. For 1234567 the text is "1.23457e+06", so a reader that takes the text instead of the
// value gives itself away.
std::string ods_cell(const CellValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) {
        return "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>" +
               xml_escape(*s) + "</text:p></table:table-cell>";
    }
    if (const auto* d = std::get_if<double>(&value)) {
        char number[64];
        // Seventeen significant digits are enough to restore a finite double exactly.
        std::snprintf(number, sizeof number, "%.17g", *d);
        char shown[64];
        std::snprintf(shown, sizeof shown, "%g", *d);  // what a spreadsheet shows, not the value
        return std::string("<table:table-cell office:value-type=\"float\" office:value=\"") + number +
               "\"><text:p>" + shown + "</text:p></table:table-cell>";
    }
    return "<table:table-cell/>";
}

// Wraps the data in the huge repeat counts found in real files. The leading offset, the filler at
// the end of each row and the rows below the table are single elements with a repeat attribute, so
// a reader has to skip them by arithmetic instead of expanding them.
std::string ods_table(const Table& table, int first_row, int first_column, int index) {
    std::string xml = "<table:table table:name=\"Sayfa" + std::to_string(index + 1) + "\">";
    xml += "<table:table-column table:number-columns-repeated=\"16384\"/>";
    // A repeat count must be at least 1, so the offset row is left out when the table starts at
    // the top. The column offset below follows the same rule.
    if (first_row > 0) {
        xml += "<table:table-row table:number-rows-repeated=\"" + std::to_string(first_row) +
               "\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>";
    }
    for (const auto& row : table) {
        xml += "<table:table-row>";
        if (first_column > 0)
            xml += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(first_column) + "\"/>";
        // Blank values still write an empty cell element, because position in ODS comes only from
        // counting cells; leaving one out would shift the rest of the row to the left.
        for (const auto& value : row) xml += ods_cell(value);
        // Office suites pad every row to the sheet's full width with one repeated empty cell.
        xml += "<table:table-cell table:number-columns-repeated=\"" +
               std::to_string(16384 - first_column - static_cast<int>(row.size())) + "\"/>";
        xml += "</table:table-row>";
    }
    // Expanded, this one element would stand for 1,048,000 rows of 16,384 cells, about 17 billion,
    // all empty.
    xml += "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
           "table:number-columns-repeated=\"16384\"/></table:table-row>";
    xml += "</table:table>";
    return xml;
}

}  // namespace

// Puts all the sheets into one content.xml and adds the two other members of a small ODS package.
// The namespace prefixes declared on the root are the ones ods_table and ods_cell use, so a new
// prefix there needs a declaration here.
void write_ods(const std::filesystem::path& path, const std::vector<Table>& sheets, int first_row, int first_column) {
    std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.2\"><office:body><office:spreadsheet>";
    for (std::size_t i = 0; i < sheets.size(); ++i)
        content += ods_table(sheets[i], first_row, first_column, static_cast<int>(i));
    content += "</office:spreadsheet></office:body></office:document-content>";
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    // The mimetype goes first, as OpenDocument packages require. write_zip keeps this order and
    // stores the entry uncompressed.
    write_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                     {"content.xml", content},
                     {"META-INF/manifest.xml", manifest}});
}

namespace {

// XLSB records: a type of one or two 7-bit groups, a size in 7-bit groups, then the body.
void put_varint(std::string& out, std::uint32_t value) {
    // Low groups come first, and the high bit says that another byte follows. Type 129 becomes 81
    // 01 in hex: the low seven bits are 1 plus the flag, then 1 remains. The loop tests at the end
    // so that zero still writes one byte.
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out += static_cast<char>(byte);
    } while (value != 0);
}

// The size precedes the body, so a body has to be complete before it is passed in; nothing can be
// added to a record later.
void put_record(std::string& out, std::uint32_t type, const std::string& body) {
    put_varint(out, type);
    put_varint(out, static_cast<std::uint32_t>(body.size()));
    out += body;
}

void put_u32(std::string& out, std::uint32_t value) {
    // Lowest byte first, whatever the byte order of the machine. The shift binds more tightly than
    // the mask, so each step takes exactly one byte.
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// The length prefix counts UTF-16 units, not UTF-8 bytes or characters: "İ" is written as a count
// of 1 and the bytes 30 01, and a character outside the basic plane counts as 2.
void put_wide(std::string& out, const std::string& utf8) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    put_u32(out, static_cast<std::uint32_t>(text.length()));
    for (int i = 0; i < text.length(); ++i) {
        out += static_cast<char>(text.charAt(i) & 0xFF);
        out += static_cast<char>(text.charAt(i) >> 8);
    }
}

// The head holds the column but no row: a cell belongs to the row whose header record came last,
// so cells must directly follow their own row.
std::string cell_head(std::uint32_t column) {
    std::string body;
    put_u32(body, column);
    put_u32(body, 0);  // style 0, no flags
    return body;
}

// Writes the records of one sheet in stream order. `shared` is one list for the whole workbook:
// each sheet appends to it and stores absolute indexes, so the same vector must be passed for all
// sheets and written out only after the last one.
std::string xlsb_sheet(const Table& table, int first_row, int first_column, std::vector<std::string>& shared) {
    std::string out;
    put_record(out, 129, "");  // begin sheet
    std::string dimension;
    for (int i = 0; i < 4; ++i) put_u32(dimension, 0);
    put_record(out, 148, dimension);  // declared range, which the reader ignores
    put_record(out, 145, "");         // begin sheet data
    for (std::size_t r = 0; r < table.size(); ++r) {
        std::string header;
        // The row header starts with the zero-based row number, followed by 13 zero bytes for its
        // remaining fields.
        put_u32(header, static_cast<std::uint32_t>(first_row) + static_cast<std::uint32_t>(r));
        header.append(13, '\0');
        put_record(out, 0, header);
        for (std::size_t c = 0; c < table[r].size(); ++c) {
            const auto column = static_cast<std::uint32_t>(first_column) + static_cast<std::uint32_t>(c);
            std::string body = cell_head(column);
            if (const auto* s = std::get_if<std::string>(&table[r][c])) {
                if (c % 2 == 0) {  // shared and inline strings both occur in real files
                    // The index is taken before the push, so it points at the entry about to be
                    // added. Equal texts are not merged; each cell gets an entry of its own.
                    put_u32(body, static_cast<std::uint32_t>(shared.size()));
                    shared.push_back(*s);
                    put_record(out, 7, body);
                } else {
                    put_wide(body, *s);
                    put_record(out, 6, body);
                }
            } else if (const auto* d = std::get_if<double>(&table[r][c])) {
                // Truncates and compares to find numbers without a fraction. Only those from -2^29
                // up to but not including 2^29 can use the short form, which has 30 bits for a
                // signed value.
                const double whole = static_cast<double>(static_cast<std::int64_t>(*d));
                if (whole == *d && *d >= -(1 << 29) && *d < (1 << 29)) {
                    // The value sits above two flag bits, of which 0x2 marks an integer. 1234
                    // becomes 1234 * 4 + 2 = 4938.
                    put_u32(body, static_cast<std::uint32_t>(static_cast<std::int32_t>(*d) << 2) | 0x2u);
                    put_record(out, 2, body);  // RK integer
                } else {
                    std::uint64_t bits = 0;
                    // Copies the bit pattern of the double so that it can be written lowest byte
                    // first, like the other numbers. Fractions and whole numbers outside the short
                    // range come this way.
                    std::memcpy(&bits, &*d, sizeof bits);
                    for (int i = 0; i < 8; ++i) body += static_cast<char>(bits >> (8 * i) & 0xFF);
                    put_record(out, 5, body);
                }
            } else {
                put_record(out, 1, body);  // blank cell with a style
            }
        }
    }
    put_record(out, 146, "");  // end sheet data
    put_record(out, 130, "");  // end sheet
    return out;
}

}  // namespace

// Sheets are encoded first because that fills the shared string list; the string part and its
// counts can only be built after the loop. Each sheet is tied together by its relationship id,
// which must be the same in the workbook record and in the relationships part.
void write_xlsb(const std::filesystem::path& path, const std::vector<Table>& sheets, int first_row, int first_column) {
    std::vector<std::pair<std::string, std::string>> members;
    std::string workbook;
    put_record(workbook, 131, "");  // begin book
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<std::string> shared;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 1);
        const std::string part = "worksheets/sheet" + std::to_string(i + 1) + ".bin";
        // A sheet entry is two 32-bit numbers, the second being the one-based sheet number, then
        // the relationship id and the visible name. For the first sheet these texts are "rId1" and
        // "Sayfa1".
        std::string bundle;
        put_u32(bundle, 0);
        put_u32(bundle, static_cast<std::uint32_t>(i + 1));
        put_wide(bundle, id);
        put_wide(bundle, "Sayfa" + std::to_string(i + 1));
        put_record(workbook, 156, bundle);
        rels += "<Relationship Id=\"" + id +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"" + part + "\"/>";
        // Relationship targets are relative to the folder of the workbook, so the member name gets
        // the "xl/" prefix that `part` lacks.
        members.emplace_back("xl/" + part, xlsb_sheet(sheets[i], first_row, first_column, shared));
    }
    put_record(workbook, 132, "");  // end book
    // The id "rIdS" cannot collide with the numbered ids of the sheets.
    rels += "<Relationship Id=\"rIdS\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.bin\"/></Relationships>";
    std::string strings;
    std::string begin;
    // The header carries the number of uses and the number of distinct entries. They are equal
    // because the sheets add one entry per use.
    put_u32(begin, static_cast<std::uint32_t>(shared.size()));
    put_u32(begin, static_cast<std::uint32_t>(shared.size()));
    put_record(strings, 159, begin);
    // The order must stay as it was collected, since cells refer to strings by position.
    for (const auto& s : shared) {
        std::string item(1, '\0');  // plain string, no rich runs
        put_wide(item, s);
        put_record(strings, 19, item);
    }
    put_record(strings, 160, "");
    members.emplace_back("xl/workbook.bin", workbook);
    members.emplace_back("xl/_rels/workbook.bin.rels", rels);
    members.emplace_back("xl/sharedStrings.bin", strings);
    // The root relationship is how a reader finds the workbook part, starting from the package
    // alone.
    members.emplace_back("_rels/.rels",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                         "Target=\"xl/workbook.bin\"/></Relationships>");
    members.emplace_back("[Content_Types].xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
                         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                         "</Types>");
    write_zip(path, members);
}

// Nothing is quoted, so texts must not contain the delimiter, a quote or a line break. A blank
// value leaves an empty field between delimiters, so the columns after it keep their place.
void write_csv(const std::filesystem::path& path, const Table& table, char delimiter) {
    std::string out;
    for (const auto& row : table) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out += delimiter;
            if (const auto* s = std::get_if<std::string>(&row[c])) {
                out += *s;
            } else if (const auto* d = std::get_if<double>(&row[c])) {
                char number[64];
                // Fifteen digits give the text a person would type: 1234.0 becomes "1234" and 0.1
                // stays "0.1", where seventeen digits would print 0.10000000000000001.
                std::snprintf(number, sizeof number, "%.15g", *d);
                out += number;
            }
        }
        out += "\r\n";
    }
    write_file(path, out);
}

// Wraps `sheet_inner` in an otherwise complete one-sheet workbook. The text goes in unescaped and
// unchecked, which is how tests hand the reader broken XML, bad references or bad row numbers that
// a library would refuse to write.
void write_raw_xlsx(const std::filesystem::path& path, const std::string& sheet_inner,
                    const std::vector<std::string>& shared_strings) {
    const std::string rels_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // Shared strings are escaped, unlike the sheet text, and a cell refers to them by zero-based
    // position. The part is written even when the list is empty.
    for (const auto& s : shared_strings) sst += "<si><t>" + xml_escape(s) + "</t></si>";
    sst += "</sst>";
    // The id "rId1" occurs twice without conflict, because ids are local to their relationships
    // part: in the root part it means the workbook, in the workbook's part the sheet.
    write_zip(path,
              {{"[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
               {"_rels/.rels",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                "Type=\"" + rels_ns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
               {"xl/workbook.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + rels_ns +
                    "\"><sheets><sheet name=\"Sayfa1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
               {"xl/_rels/workbook.xml.rels",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" + rels_ns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"" + rels_ns + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                "</Relationships>"},
               {"xl/sharedStrings.xml", sst},
               {"xl/worksheets/sheet1.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + sheet_inner + "</worksheet>"}});
}

namespace {

// Turkish letters outside WinAnsi get codes of their own through the font's /Differences;
// text extraction maps the glyph names back to Unicode.
const std::map<std::string, std::pair<int, std::string>>& pdf_specials() {
    // The codes run from 128 to 140 without a gap, and make_pdf relies on that when it lists the
    // glyph names. A new letter takes the next code and needs the upper limit of that loop raised
    // as well.
    static const std::map<std::string, std::pair<int, std::string>> specials = {
        {"İ", {128, "Idotaccent"}}, {"ı", {129, "dotlessi"}}, {"Ş", {130, "Scedilla"}},
        {"ş", {131, "scedilla"}},   {"Ğ", {132, "Gbreve"}},   {"ğ", {133, "gbreve"}},
        {"Ç", {134, "Ccedilla"}},   {"ç", {135, "ccedilla"}}, {"Ö", {136, "Odieresis"}},
        {"ö", {137, "odieresis"}},  {"Ü", {138, "Udieresis"}}, {"ü", {139, "udieresis"}},
        {"–", {140, "endash"}}};
    return specials;
}

// Turns text into a PDF literal string. ASCII passes through, with a backslash before parentheses
// and backslashes, which would otherwise end or alter the string. Other characters become a
// three-digit octal code: "ş" has code 131 and is written as \203.
std::string pdf_string(const std::string& utf8) {
    std::string out = "(";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length of the character: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, else four. The input has to be valid UTF-8, as continuation bytes are
        // not checked.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string ch = utf8.substr(i, length);
        i += length;
        if (length == 1) {
            if (ch == "(" || ch == ")" || ch == "\\") out += '\\';
            out += ch;
            continue;
        }
        const auto it = pdf_specials().find(ch);
        // A character outside the table stops the test instead of vanishing from the PDF, even one
        // that WinAnsi could show, such as é.
        if (it == pdf_specials().end()) throw std::runtime_error("no PDF code for " + ch);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\%03o", it->second.first);
        out += escaped;
    }
    return out + ")";
}

}  // namespace

// Returns a complete PDF with one page and one text line per entry. Lines start at height 800 and
// go down 14 units each, so 58 fit before the text leaves the page; there is no wrapping and no
// second page.
std::string make_pdf(const std::vector<std::string>& lines) {
    std::string stream = "BT /F1 11 Tf 14 TL 50 800 Td\n";
    for (const auto& line : lines) stream += pdf_string(line) + " Tj T*\n";
    stream += "ET\n";
    std::string differences = "[128";
    // The /Differences array names glyphs for consecutive codes starting at 128, so the names must
    // come in code order. The map is sorted by letter, hence the search for each code in turn.
    for (int code = 128; code <= 140; ++code)
        for (const auto& [ch, entry] : pdf_specials())
            if (entry.first == code) differences += " /" + entry.second;
    differences += "]";

    // Position decides the object number, and the references inside are fixed: 2 is the page list,
    // 3 the page, 4 the content and 5 the font. Inserting or moving an entry means renumbering
    // them.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
        "/BaseEncoding /WinAnsiEncoding /Differences " + differences + " >> >>"};
    // The four bytes above 127 in the second line are the customary sign that the file is binary,
    // so that tools do not convert its line ends.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position at which "1 0 obj" and
        // its successors begin. Text put in front of the objects later on would make the offsets
        // wrong.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 is the reserved head of
    // the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[32];
        // Each entry must be exactly 20 bytes, as readers jump to it by multiplication: ten
        // digits, a blank, five digits, a blank, the letter n, a blank and the line feed.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    // Readers start from the end of the file: startxref gives the byte position of the table, and
    // /Root names the catalog as object 1.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace sorvek::test
