// XLS files as spreadsheet programs save them: formula results, rich and extended shared
// strings, strings split across CONTINUE records, and Excel 5/95 byte strings.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "import/book_sheet_reader.h"
#include "import/fixture_writers.h"
#include "import/spreadsheet.h"
#include "import/xls_strings.h"
#include "import/xls_writer.h"

namespace sorvek::test {
namespace {

using S = std::string;

const std::filesystem::path kFixtures = std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "import";

std::vector<S> row_texts(const import::Sheet& sheet, std::size_t row) {
    std::vector<S> texts(sheet.width);
    for (const auto& cell : sheet.rows.at(row).cells) texts[cell.column] = cell.text;
    return texts;
}

std::vector<std::vector<S>> all_rows(const import::Sheet& sheet) {
    std::vector<std::vector<S>> rows;
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) rows.push_back(row_texts(sheet, i));
    return rows;
}

// The inventory number of the second book is =A2+1 (LibreOffice Calc); the second title has
// one word bold (Gnumeric writes it as a rich string cell, LibreOffice as a rich shared string).
TEST(XlsProgramFiles, ReadAsTheProgramsShowThem) {
    for (const char* name : {"formula-inventory-numbers.xls", "rich-text-titles.xls"}) {
        auto sheet = import::read_first_sheet(kFixtures / name);
        ASSERT_TRUE(sheet) << name;
        ASSERT_EQ(sheet->rows.size(), 3u) << name;
        EXPECT_EQ(row_texts(*sheet, 0), (std::vector<S>{"Demirbaş No", "Kitap Adı", "Yazar"})) << name;
        EXPECT_EQ(row_texts(*sheet, 1).at(1), "İnce Memed") << name;
        EXPECT_EQ(row_texts(*sheet, 2).at(0), "2") << name;

        auto books = book_import::read_book_import_workbook((kFixtures / name).string());
        ASSERT_TRUE(books) << name << ": " << books.error();
        ASSERT_EQ(books->size(), 2u) << name;
        EXPECT_EQ((*books)[0].rowNumber, 2u);
        EXPECT_EQ((*books)[0].bookId, "1") << name;
        EXPECT_EQ((*books)[0].title, "İnce Memed") << name;
        EXPECT_EQ((*books)[1].rowNumber, 3u);
        EXPECT_EQ((*books)[1].bookId, "2") << name;
        EXPECT_FALSE((*books)[1].title.empty()) << name;
    }
}

TEST(XlsFormulaResults, EveryKindOfResultIsShown) {
    TempDir dir;
    XlsWriter xls;
    xls.text(0, 0, "Demirbaş No");
    xls.text(0, 1, "Kitap Adı");
    xls.text(0, 2, "Yazar");
    xls.formula_number(1, 0, 2.0);
    xls.formula_text(1, 1, "Çalıkuşu");  // the STRING record after the formula
    xls.formula_text(1, 2, S(300, 'a') + "ş");  // longer than a LABEL, two bytes per character
    xls.formula_bool(2, 0, true);
    xls.formula_bool(2, 1, false);
    xls.formula_error(2, 2, 0x07);
    xls.formula_error(3, 0, 0x2A);
    xls.formula_text(3, 1, "");  // an empty text result leaves the cell empty
    xls.formula_number(3, 2, 9789750719387.0);
    // A shared formula record between the formula and its text result.
    xls.raw(XlsWriter::record(0x0006, XlsWriter::position(4, 0) + S("\0\0\0\0\0\0\xFF\xFF", 8) + S(8, '\0')) +
            XlsWriter::record(0x04BC, S(10, '\0')) + XlsWriter::record(0x0207, XlsWriter::unicode_string("ortak")));
    write_file(dir / "formuller.xls", xls.file());
    auto sheet = import::read_first_sheet(dir / "formuller.xls");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(all_rows(*sheet), (std::vector<std::vector<S>>{{"Demirbaş No", "Kitap Adı", "Yazar"},
                                                             {"2", "Çalıkuşu", S(300, 'a') + "ş"},
                                                             {"true", "false", "#DIV/0!"},
                                                             {"#N/A", "", "9789750719387"},
                                                             {"ortak", "", ""}}));
}

TEST(XlsCells, PlainCellRecordsOfEveryKind) {
    TempDir dir;
    XlsWriter xls;
    xls.number(0, 0, 12.5);
    xls.rk_integer(0, 1, -7);
    // MULRK: row 0, columns 2 to 3, RK 1250 / 100 and 1.0 as a double.
    xls.raw(XlsWriter::record(0x00BD, XlsWriter::u16(0) + XlsWriter::u16(2) + XlsWriter::u16(15) +
                                          XlsWriter::u32(1250u << 2 | 0x3u) + XlsWriter::u16(15) +
                                          XlsWriter::u32(0x3FF00000u) + XlsWriter::u16(3)));
    // BOOLERR: true, #REF!
    xls.raw(XlsWriter::record(0x0205, XlsWriter::position(1, 0) + S("\x01\x00", 2)));
    xls.raw(XlsWriter::record(0x0205, XlsWriter::position(1, 1) + S("\x17\x01", 2)));
    // LABEL and RSTRING (text, then two formatting runs) hold their text in the record.
    xls.raw(XlsWriter::record(0x0204, XlsWriter::position(1, 2) + XlsWriter::unicode_string("Öykü")));
    xls.raw(XlsWriter::record(0x00D6, XlsWriter::position(1, 3) + XlsWriter::unicode_string("İnce Memed") +
                                          XlsWriter::u16(2) + S(8, '\0')));
    // A chart embedded in the sheet is a substream of its own; its records are no cells.
    xls.raw(XlsWriter::record(0x0809, XlsWriter::u16(0x0600) + XlsWriter::u16(0x0020) + S(12, '\0')) +
            XlsWriter::record(0x0203, XlsWriter::position(5, 5) + XlsWriter::f64(99)) + XlsWriter::record(0x000A, ""));
    xls.text(2, 0, "son");
    write_file(dir / "hucreler.xls", xls.file());
    auto sheet = import::read_first_sheet(dir / "hucreler.xls");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(all_rows(*sheet), (std::vector<std::vector<S>>{{"12.5", "-7", "12.5", "1"},
                                                             {"true", "#REF!", "Öykü", "İnce Memed"},
                                                             {"son", "", "", ""}}));
}

// The shared string table, record by record: each case is the SST body and its CONTINUE bodies.
TEST(XlsSharedStrings, EveryStringFormReadsWhole) {
    auto header = [](std::uint32_t count) { return XlsWriter::u32(count) + XlsWriter::u32(count); };
    const S memed = S("\x0A\x00\x09\x02\x00", 5) + "\x30\x01" + S("n\0c\0e\0 \0M\0e\0m\0e\0d\0", 18) +
                    S("\x00\x00\x00\x00\x05\x00\x01\x00", 8);  // rich: two runs after the characters
    const S phonetic = S("\x03\x00\x04\x06\x00\x00\x00", 7) + "abc" + S(6, '\x7F');  // extended: 6 bytes skipped
    const S both = S("\x02\x00\x0C\x01\x00\x02\x00\x00\x00", 9) + "xy" + S(4, '\0') + S(2, '\0');
    struct Case {
        const char* name;
        std::vector<S> parts;
        std::optional<std::vector<S>> strings;
    };
    const std::vector<Case> cases = {
        {"plain and wide", {header(2) + S("\x03\x00\x00", 3) + "abc" + S("\x02\x00\x01", 3) + "\x5F\x01\x31\x01"},
         std::vector<S>{"abc", "şı"}},
        {"rich, extended, both", {header(3) + memed + phonetic + both}, std::vector<S>{"İnce Memed", "abc", "xy"}},
        // Characters cross into the CONTINUE record, which starts with its own flags byte: the
        // first part is one byte per character, the rest two.
        {"characters split, width changes", {header(1) + S("\x04\x00\x00", 3) + "ab", S("\x01\x5F\x01" "c\0", 5)},
         std::vector<S>{"abşc"}},
        // Header at a record's end: the characters start in the CONTINUE record behind flags.
        {"header at record end", {header(1) + S("\x02\x00\x00", 3), S("\x00", 1) + "ok"}, std::vector<S>{"ok"}},
        // Formatting runs go on without a flags byte; the next string starts after them.
        {"runs split", {header(2) + S("\x01\x00\x08\x01\x00", 5) + "a" + S(2, '\0'), S(2, '\0') + S("\x01\x00\x00", 3) + "b"},
         std::vector<S>{"a", "b"}},
        {"declared more than stored", {header(5) + S("\x01\x00\x00", 3) + "a"}, std::vector<S>{"a"}},
        {"characters cut short", {header(1) + S("\x05\x00\x00", 3) + "ab"}, std::nullopt},
        {"half a wide character", {header(1) + S("\x02\x00\x01" "a\0b", 6), S("\x01\0c\0", 4)}, std::nullopt},
        {"runs cut short", {header(1) + S("\x01\x00\x08\x03\x00", 5) + "a" + S(4, '\0')}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> parts(c.parts.begin(), c.parts.end());
        EXPECT_EQ(import::read_xls_shared_strings(parts), c.strings) << c.name;
    }
}

TEST(XlsSharedStrings, TableSpanningManyRecordsReadsBack) {
    TempDir dir;
    XlsWriter xls;
    // About 60 KB of strings: split across CONTINUE records inside strings of both widths.
    for (std::uint16_t r = 0; r < 400; ++r) {
        xls.text(r, 0, "Kitap başlığı " + std::to_string(r) + S(60, 'x'));
        xls.text(r, 1, "Yazar " + std::to_string(r) + S(70, 'y'));
    }
    write_file(dir / "uzun.xls", xls.file());
    auto sheet = import::read_first_sheet(dir / "uzun.xls");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows.size(), 400u);
    for (std::uint16_t r = 0; r < 400; ++r) {
        ASSERT_EQ(row_texts(*sheet, r),
                  (std::vector<S>{"Kitap başlığı " + std::to_string(r) + S(60, 'x'), "Yazar " + std::to_string(r) + S(70, 'y')}))
            << r;
    }
}

TEST(XlsExcel95, ByteStringsInTheWorkbookCodePage) {
    TempDir dir;
    XlsWriter xls(true, 1254);
    xls.text(0, 0, "Kitap Ad\xFD");        // "Kitap Adı" in Windows-1254
    xls.text(0, 1, "Yazar");
    xls.text(1, 0, "\xDE" "ato");           // "Şato"
    xls.formula_text(1, 1, "\xC7" "ehov");  // "Çehov", a formula's text result
    write_file(dir / "eski.xls", xls.file());
    auto sheet = import::read_first_sheet(dir / "eski.xls");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(all_rows(*sheet), (std::vector<std::vector<S>>{{"Kitap Adı", "Yazar"}, {"Şato", "Çehov"}}));
}

// Damaged or unusual workbooks end in the reader's sentences, never in a crash or wrong text.
TEST(XlsDamaged, RefusedWithTheRightSentence) {
    struct Case {
        const char* name;
        std::function<S()> file;
        const char* sentence;
    };
    auto with_cells = [](auto fill) {
        return [fill] {
            XlsWriter xls;
            xls.text(0, 0, "Kitap Adı");
            xls.text(0, 1, "Yazar");
            fill(xls);
            return xls.file();
        };
    };
    const std::vector<Case> cases = {
        {"shared string index past the table",
         with_cells([](XlsWriter& x) { x.raw(XlsWriter::record(0x00FD, XlsWriter::position(1, 0) + XlsWriter::u32(7))); }),
         "Excel çalışma sayfası okunamadı."},
        {"number record cut short",
         with_cells([](XlsWriter& x) { x.raw(XlsWriter::record(0x0203, XlsWriter::position(1, 0) + "abc")); }),
         "Excel çalışma sayfası okunamadı."},
        {"text record cut short",
         with_cells([](XlsWriter& x) { x.raw(XlsWriter::record(0x0204, XlsWriter::position(1, 0) + S("\x09\x00\x00", 3) + "ab")); }),
         "Excel çalışma sayfası okunamadı."},
        {"encrypted",
         [] {
             XlsWriter xls;
             S file = xls.file();
             // The FILEPASS record replaces the code page record right after the BOF.
             const auto at = file.find(S("\x42\x00\x02\x00", 4));
             file.replace(at, 6, XlsWriter::record(0x002F, "\x01\x00"));
             return file;
         },
         "Demirbaş Excel dosyası açılamadı."},
        {"no compound file", [] { return S("Kitap Adı;Yazar\n"); }, "Demirbaş Excel dosyası açılamadı."},
        {"worksheet past the stream's end",
         [] {
             XlsWriter xls;
             S file = xls.file();
             const auto at = file.find(S("\x85\x00", 2));
             file.replace(at + 4, 4, XlsWriter::u32(0x7FFFFFFF));
             return file;
         },
         "Excel çalışma sayfası okunamadı."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir / "bozuk.xls", c.file());
        auto rows = book_import::read_book_import_workbook((dir / "bozuk.xls").string());
        ASSERT_FALSE(rows) << c.name;
        EXPECT_EQ(rows.error(), c.sentence) << c.name;
    }
}

}  // namespace
}  // namespace sorvek::test
