// Cell texts of each format: the typed values of the office formats written out as the
// import sees them.
#include <gtest/gtest.h>

#include "import/fixture_writers.h"
#include "import/spreadsheet.h"

namespace sorvek::test {
namespace {

using import::Sheet;

// Reads small workbooks through import::read_first_sheet and compares the text of their cells, for
// XLSX, ODS, XLS and XLSB. Most tests build their file in a temporary directory, the XLS one reads
// a stored fixture, and number formatting is also checked on its own. row_texts turns one stored
// row into a full-width list: it starts from sheet.width empty strings and drops each cell in at
// its column, so a cell that was not stored shows as "". Its row argument is a position in
// sheet.rows, not a row number of the file, and an out-of-range one throws.
std::vector<std::string> row_texts(const Sheet& sheet, std::size_t row) {
    std::vector<std::string> texts(sheet.width);
    for (const auto& cell : sheet.rows.at(row).cells) texts[cell.column] = cell.text;
    return texts;
}

TEST(NumberText, ShortestDecimalWithoutExponent) {
    // 1e21 must come out as a 1 and 21 zeros, where a general number format would switch to an
    // exponent, and -0.0 must lose its sign. 1.0 / 3 stops at 16 digits, enough to read back as
    // the same double.
    const std::pair<double, std::string> cases[] = {
        {9789750719387.0, "9789750719387"}, {12.5, "12.5"},   {1234.0, "1234"}, {0.1, "0.1"},
        {-3.0, "-3"},                        {1e21, "1000000000000000000000"}, {-0.0, "0"},
        {45000.75, "45000.75"},              {1.0 / 3, "0.3333333333333333"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(import::format_number(value), text) << value;
}

TEST(XlsxCells, EveryValueKindIsWrittenOut) {
    TempDir dir;
    // The declared range ends at H, but the last cell has no reference and lands one column
    // further, in I. The expected list therefore has nine texts, and the width must follow the
    // cells rather than the dimension element. E1 joins a plain text and a rich run, and F1 must
    // give the cached value, not the formula A1.
    write_raw_xlsx(dir / "turler.xlsx",
                   "<dimension ref=\"A1:H1\"/><sheetData><row r=\"1\">"
                   "<c r=\"A1\" t=\"s\"><v>0</v></c>"
                   "<c r=\"B1\"><v>45000.5</v></c>"
                   "<c r=\"C1\" t=\"b\"><v>1</v></c>"
                   "<c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c>"
                   "<c r=\"E1\" t=\"inlineStr\"><is><t>satır </t><r><t>içi</t></r></is></c>"
                   "<c r=\"F1\" t=\"str\"><f>A1</f><v>formül</v></c>"
                   "<c r=\"G1\" t=\"d\"><v>2024-09-01T08:30:00</v></c>"
                   "<c r=\"H1\" s=\"3\"/>"
                   "<c t=\"b\"><v>0</v></c>"  // no reference: the next column
                   "</row></sheetData>",
                   {"paylaşılan"});
    auto sheet = import::read_first_sheet(dir / "turler.xlsx");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(row_texts(*sheet, 0),
              (std::vector<std::string>{"paylaşılan", "45000.5", "true", "#DIV/0!", "satır içi", "formül",
                                        "2024-09-01T08:30:00", "", "false"}));
}

TEST(XlsxCells, RichSharedStringsLeavePhoneticRunsOut) {
    TempDir dir;
    // Parts at unusual places (an absolute and a ../ target), rich runs and a phonetic run.
    const std::string rels_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Targets without a leading slash resolve against the folder of the part that owns the
    // relationships: from xl/workbook.xml, strings.xml becomes xl/strings.xml and
    // ../xl/sheets/a.xml becomes xl/sheets/a.xml.
    write_zip(dir / "zengin.xlsx",
              {{"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                               "<Relationship Id=\"a\" Type=\"" + rels_ns + "/officeDocument\" Target=\"/xl/workbook.xml\"/>"
                               "</Relationships>"},
               {"xl/workbook.xml", "<workbook xmlns:r=\"" + rels_ns + "\"><sheets><sheet r:id=\"s\"/></sheets></workbook>"},
               {"xl/_rels/workbook.xml.rels",
                "<Relationships><Relationship Id=\"s\" Type=\"" + rels_ns + "/worksheet\" Target=\"../xl/sheets/a.xml\"/>"
                "<Relationship Id=\"t\" Type=\"" + rels_ns + "/sharedStrings\" Target=\"strings.xml\"/></Relationships>"},
               {"xl/strings.xml", "<sst><si><r><t>Kuyucaklı</t></r><r><t xml:space=\"preserve\"> Yusuf</t></r>"
                                  "<rPh><t>okunuş</t></rPh></si></sst>"},
               {"xl/sheets/a.xml", "<worksheet><sheetData><row r=\"2\"><c r=\"C2\" t=\"s\"><v>0</v></c></row>"
                                   "</sheetData></worksheet>"}});
    auto sheet = import::read_first_sheet(dir / "zengin.xlsx");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows.size(), 1u);
    // The only cell is C2, yet the row is a single text wide: columns count from the leftmost used
    // one, so C becomes column 0.
    EXPECT_EQ(row_texts(*sheet, 0), std::vector<std::string>{"Kuyucaklı Yusuf"});
}

TEST(OdsCells, EveryValueKindIsWrittenOut) {
    TempDir dir;
    // Where a cell carries a typed value, that value wins over the displayed paragraph: 0.25 and
    // not %25, 2024-09-01 and not 01.09.2024. The error cell is the exception, since its stored
    // value is 0 and only the paragraph holds #DIV/0!. Paragraphs join with a newline, text:s with
    // a count of 2 gives two blanks, and annotation text stays out. The covered cell still takes a
    // column, and the repeated 7 fills two.
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
        "<office:body><office:spreadsheet><table:table table:name=\"A\"><table:table-row>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-09-01\"><text:p>01.09.2024</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT08H30M00S\"><text:p>08:30</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>DOĞRU</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"><text:p>%25</text:p></table:table-cell>"
        "<table:table-cell><text:p>iki<text:s text:c=\"2\"/>boşluk</text:p><text:p>ikinci satır</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>not</text:p></office:annotation>"
        "<text:p>notlu <text:span>hücre</text:span></text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
        "<table:covered-table-cell/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"7\" table:number-columns-repeated=\"2\"/>"
        "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
    write_zip(dir / "turler.ods", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
    auto sheet = import::read_first_sheet(dir / "turler.ods");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(row_texts(*sheet, 0),
              (std::vector<std::string>{"2024-09-01", "PT08H30M00S", "true", "0.25", "iki  boşluk\nikinci satır",
                                        "notlu hücre", "#DIV/0!", "", "7", "7"}));
}

TEST(XlsCells, DatesAndTimesAreSerialDayNumbers) {
    // The path comes from __FILE__, two levels up from this source, so the source tree must still
    // be at its compile-time place when the test runs.
    const auto fixture = std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures/import/value_kinds.xls";
    auto sheet = import::read_first_sheet(fixture);
    // Counted from the usual 1900 epoch, 45536 is 1 September 2024, the added .5 is noon, and 0.25
    // alone is 06:00.
    ASSERT_TRUE(sheet);
    // Dates come back as the stored day numbers; a boolean as the other formats show it.
    EXPECT_EQ(row_texts(*sheet, 0), (std::vector<std::string>{"45536", "45536.5", "0.25", "true", "12.5", "-7"}));
}

TEST(XlsbCells, RkNumbersErrorsAndBooleans) {
    // Hand-assembled: the table writer covers strings, RK integers and reals; here the rest.
    TempDir dir;
    // Frames one record: type, body size, then the body. Both numbers go out seven bits at a time,
    // lowest first, with the high bit set while more follow, so type 156 becomes the bytes 0x9C
    // 0x01.
    auto record = [](std::uint32_t type, std::string body) {
        std::string out;
        auto varint = [&](std::uint32_t v) {
            // The body runs before the test so that a value of 0, such as the row record's type,
            // still writes one byte.
            do {
                std::uint8_t b = v & 0x7F;
                v >>= 7;
                if (v) b |= 0x80;
                out += static_cast<char>(b);
            } while (v);
        };
        varint(type);
        varint(static_cast<std::uint32_t>(body.size()));
        return out + body;
    };
    auto u32 = [](std::uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
        return s;
    };
    // A cell starts with its column and four more bytes, left zero here. It has no row of its own;
    // that comes from the row record before it.
    auto cell = [&](std::uint32_t column) { return u32(column) + u32(0); };
    std::string sheet = record(0, u32(4) + std::string(13, '\0'));
    // In an RK number bit 0 means divide by 100 and bit 1 means the upper 30 bits are an integer.
    // With both set, 1250 is read as 12.5; with both clear, as in the next record, the bits are
    // the top of a double.
    sheet += record(2, cell(0) + u32((1250u << 2) | 0x3u));  // RK integer 1250 / 100
    sheet += record(2, cell(1) + u32(0x3FF00000u));            // RK double 1.0
    sheet += record(3, cell(2) + std::string(1, '\x2A'));     // #N/A
    sheet += record(4, cell(3) + std::string(1, '\x01'));
    sheet += record(11, cell(4) + std::string(1, '\x07') + std::string(2, '\0'));  // formula error
    const std::string rels_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The strings are UTF-16 with a character count in front, and their byte lengths are passed
    // explicitly because the literals contain zero bytes. The first string, rA, must equal the
    // relationship Id below or the sheet part is not found.
    std::string workbook = record(156, u32(0) + u32(1) + u32(2) + std::string("r\0A\0", 4) + u32(1) + std::string("S\0", 2));
    write_zip(dir / "ham.xlsb",
              {{"_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + rels_ns +
                                   "/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>"},
               {"xl/workbook.bin", workbook},
               {"xl/_rels/workbook.bin.rels", "<Relationships><Relationship Id=\"rA\" Type=\"" + rels_ns +
                                                  "/worksheet\" Target=\"s.bin\"/></Relationships>"},
               {"xl/s.bin", sheet}});
    auto read = import::read_first_sheet(dir / "ham.xlsb");
    ASSERT_TRUE(read);
    // The row record above says 4, yet the index is 0, so an index is not the row number stored in
    // the file.
    EXPECT_EQ(read->rows.front().index, 0u);
    EXPECT_EQ(row_texts(*read, 0), (std::vector<std::string>{"12.5", "1", "#N/A", "true", "#DIV/0!"}));
}

}  // namespace
}  // namespace sorvek::test
