// Reading book lists: header keys, which column serves which field, cell texts and every
// failure sentence.
#include <gtest/gtest.h>

#include "import/shared_tables.h"
#include "import/text_keys.h"

namespace sorvek::test {
namespace {

using book_import::BookImportRow;
using book_import::read_book_import_workbook;
using S = std::string;

// The key is lower case with Turkish letters folded to ASCII, other characters blanked, runs of
// blanks collapsed and the ends trimmed. "KİTAP ADI" gives "ki tap adi" because İ lower-cases to i
// plus a combining dot, and the dot then turns into a blank. Â has no folding, so "Çeviri Âmâ"
// loses both and keeps only "ceviri m".
TEST(BookHeaderKey, NormalisesAsDocumented) {
    const std::pair<S, S> cases[] = {
        {"Kitap Adı", "kitap adi"},     {"KİTAP ADI", "ki tap adi"}, {"Yazar (Ad Soyad)", "yazar ad soyad"},
        {"ISBN-13", "isbn 13"},          {"", ""},                    {"  Yayınevi\t", "yayinevi"},
        {"Kitap Türü", "kitap turu"},    {"Eser Sahibi", "eser sahibi"}, {"Raf  No", "raf no"},
        {"Başlık", "baslik"},            {"Çeviri Âmâ", "ceviri m"}};
    for (const auto& [header, key] : cases) EXPECT_EQ(book_import::normalize_header_key(header), key) << header;
}

// The function appends to `out`, so the leading ">" must survive. Counting goes by character, not
// by byte: 'é' and the combining dot take two UTF-8 bytes each yet give one blank each.
// Neighbouring blanks are not merged at this level, unlike in the finished header key.
TEST(NonAlphanumeric, EveryOtherCharacterBecomesOneBlank) {
    std::string out = ">";
    import::replace_non_alphanumeric_with_space("aZ9-é\xCC\x87x", out);
    EXPECT_EQ(out, ">aZ9   x");  // '-', 'é' and the combining dot: one blank each
}

// Which header column each field reads from, for one header row: the data row under it holds
// the column letter, so the fields show where they came from.
struct HeaderCase {
    // Listed left to right; the position of a header decides the letter of its column.
    std::vector<S> headers;
    // Lower-case letter of the column the field must come from; empty means that no header serves
    // the field and it stays empty.
    S title, author, book_id, isbn, category, shelf;
};

// A field takes the header that fits it best, not the first one that fits at all. With "Kitap
// Türü", "Kitap Adı", "Yazar" the title must be "b", although column a also contains "kitap". In
// the last case "Yazar Adı" serves the author, and its "adı" must not draw the title away from
// "Kitap İsmi".
TEST(BookHeaderColumns, BestMatchWinsAcrossColumns) {
    const HeaderCase cases[] = {
        // A "Kitap ID" or "Kitap Türü" column left of "Kitap Adı" is not the title.
        {{"Kitap ID", "Kitap Adı", "Yazar"}, "b", "c", "a", "", "", ""},
        {{"Kitap Türü", "Kitap Adı", "Yazar"}, "b", "c", "", "", "a", ""},
        {{"KİTAP ADI", "YAZAR"}, "a", "b", "", "", "", ""},
        {{"Kitapadı", "Yazarı"}, "a", "b", "", "", "", ""},
        {{"Kitap", "Yazar", "ISBN No", "Raf No"}, "a", "b", "", "c", "", "d"},
        {{"Başlık", "Author", "EAN-13", "Türü"}, "a", "b", "", "c", "", ""},
        {{"Kitap Türü", "Eser Adı", "Yazar Adı Soyadı", "Barkod"}, "b", "c", "d", "", "a", ""},
        {{"Yazar Adı", "Kitap İsmi", "Yazar"}, "b", "a", "", "", "", ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Table table(2);
        for (std::size_t i = 0; i < c.headers.size(); ++i) {
            table[0].push_back(c.headers[i]);
            // Column 0 holds "a", column 1 "b" and so on, so a wrong mapping shows up in the
            // failure output as the letter of the column really read.
            table[1].push_back(S(1, static_cast<char>('a' + i)));
        }
        write_xlsx(dir / "b.xlsx", {table});
        auto rows = read_book_import_workbook((dir / "b.xlsx").string());
        ASSERT_TRUE(rows) << rows.error();
        // Stops the test here if the row is missing, since front() on an empty vector is
        // undefined.
        ASSERT_EQ(rows->size(), 1u);
        const BookImportRow& row = rows->front();
        const S context = c.headers.front() + "…";
        EXPECT_EQ(row.title, c.title) << context;
        EXPECT_EQ(row.author, c.author) << context;
        // The reader upper-cases the book id and the shelf, so the expected letter goes through
        // the same function: column "a" arrives as "A". Title, author and category keep their case
        // and are compared directly.
        EXPECT_EQ(row.bookId, import::unicode_upper(c.book_id)) << context;
        EXPECT_EQ(row.isbn, c.isbn) << context;
        EXPECT_EQ(row.category, c.category) << context;
        EXPECT_EQ(row.shelf, import::unicode_upper(c.shelf)) << context;
    }
}

// The suffix goes only when everything before it is digits and there is at least one. "1234.0"
// becomes "1234", while "2.0.0" has a point in front, "-5.0" a sign and ".0" nothing at all, so
// those stay as they are.
TEST(BookCellText, OnlyAWholeNumberLosesItsPointZero) {
    const std::pair<S, S> cases[] = {{"1234.0", "1234"}, {"2019.0", "2019"}, {"Sürüm 2.0", "Sürüm 2.0"},
                                     {"2.0.0", "2.0.0"}, {".0", ".0"},       {"12.50", "12.50"},
                                     {"10", "10"},       {"-5.0", "-5.0"},   {"1.0.0", "1.0.0"}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(import::strip_whole_number_suffix(text), expected) << text;
}

// The id, title and shelf are read without their outer blanks, but only the id and the shelf are
// upper-cased; the title "Ad" keeps its case. The casing here is not the Turkish one, which would
// turn i into İ.
TEST(BookCellText, UpperCasingFollowsTheGeneralRules) {
    TempDir dir;
    write_xlsx(dir / "b.xlsx", {{{S("Demirbaş"), S("Kitap Adı"), S("Yazar"), S("Raf")},
                                 {S(" sor0007 "), S("  Ad  "), S("yazar"), S("iş-ı")}}});
    auto rows = read_book_import_workbook((dir / "b.xlsx").string());
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().bookId, "SOR0007");
    EXPECT_EQ(rows->front().title, "Ad");
    EXPECT_EQ(rows->front().shelf, "IŞ-I");  // i and ı both become I
}

// A row whose cells are blank or empty is skipped, and a list with no rows left is a success with
// an empty vector, not a failure.
TEST(BookReading, OnlyAHeaderRowGivesNoRows) {
    TempDir dir;
    write_xlsx(dir / "b.xlsx", {{{S("Kitap Adı"), S("Yazar")}, {S(" "), S("")}}});
    auto rows = read_book_import_workbook((dir / "b.xlsx").string());
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_TRUE(rows->empty());
}

// The second argument of source_file_name is the fallback. It is returned when the path ends in a
// slash and so has no last component, and when that component is not valid UTF-8, as with the byte
// FF.
TEST(BookReading, SourceFileIsTheLastPathComponent) {
    TempDir dir;
    write_xlsx(dir / "Kitaplar 2024.xlsx", {book_table()});
    auto rows = read_book_import_workbook((dir / "Kitaplar 2024.xlsx").string());
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->front().sourceFile, "Kitaplar 2024.xlsx");
    EXPECT_EQ(import::source_file_name("/tmp/", "Bilinmeyen Excel"), "Bilinmeyen Excel");
    EXPECT_EQ(import::source_file_name("/tmp/\xFF.xlsx", "Bilinmeyen Excel"), "Bilinmeyen Excel");
}

// The content decides when the extension says nothing: an ODS file named .dat and an XLSB file
// with no extension must both open. Upper or mixed case in a known extension must not stop a file
// from opening either.
TEST(BookReading, UnknownExtensionsTryEveryFormat) {
    TempDir dir;
    write_xlsx(dir / "kitaplar.XLSX", {book_table()});
    write_ods(dir / "kitaplar.dat", {book_table()});
    write_xlsb(dir / "kitaplar", {book_table()});
    // No writer here produces the old binary .xls format, so a stored workbook is copied. It is
    // found relative to this source file, two levels up and then under fixtures, so the source
    // tree must be reachable when the test runs.
    std::filesystem::copy_file(std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures/import/books.xls",
                               dir / "kitaplar.Xls");
    for (const char* name : {"kitaplar.XLSX", "kitaplar.dat", "kitaplar", "kitaplar.Xls"}) {
        auto rows = read_book_import_workbook((dir / name).string());
        ASSERT_TRUE(rows) << name << ": " << rows.error();
        EXPECT_EQ(*rows, expected_books(name));
    }
}

// Each failure with its sentence; `make` writes the file into the folder.
struct FailureCase {
    S name;
    // May write nothing, as for "yok.xlsx", where the missing file is the failure being tested.
    std::function<void(const std::filesystem::path&)> make;
    S sentence;
};

const std::string kRelsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The root relationship leads to a workbook whose sheet list is empty, so opening works and the
// failure comes from the missing sheet. It is built by hand because libxlsxwriter adds a default
// worksheet to a workbook that has none.
void write_sheetless_xlsx(const std::filesystem::path& path) {
    write_zip(path, {{"_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + kRelsNs +
                                         "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                     {"xl/workbook.xml", "<workbook><sheets/></workbook>"}});
}

// The cases follow the stages of reading: opening, finding a sheet, parsing it, finding a header
// row, then the title and author columns. In "eksik.xlsx" a cell asks for shared string 5 of a
// list of one. The "bos" files have a good second sheet, which shows that only the first is read.
// In "liste.xlsx" the caption "Kitap Listesi" is taken as the header row and even matches the
// title, so the author is what is missing.
TEST(BookReading, FailuresSayWhat) {
    const FailureCase cases[] = {
        {"yok.xlsx", [](auto&) {}, "Demirbaş Excel dosyası açılamadı."},
        {"metin.xlsx", [](auto& p) { write_file(p, "Kitap Adı;Yazar\n"); }, "Demirbaş Excel dosyası açılamadı."},
        {"metin.txt", [](auto& p) { write_file(p, "Kitap Adı;Yazar\n"); }, "Demirbaş Excel dosyası açılamadı."},
        // A known extension allows no second try, even when another reader would open it.
        {"ikili.xlsx", [](auto& p) { write_xlsb(p, {book_table()}); }, "Demirbaş Excel dosyası açılamadı."},
        {"tablo.ods", [](auto& p) { write_xlsx(p, {book_table()}); }, "Demirbaş Excel dosyası açılamadı."},
        {"eski.xls", [](auto& p) { write_xlsx(p, {book_table()}); }, "Demirbaş Excel dosyası açılamadı."},
        {"sayfasiz.xlsx", write_sheetless_xlsx, "Excel dosyasında çalışma sayfası bulunamadı."},
        {"bozuk.xlsx",
         [](auto& p) { write_raw_xlsx(p, "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"); },
         "Excel çalışma sayfası okunamadı."},
        {"eksik.xlsx",
         [](auto& p) { write_raw_xlsx(p, "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row></sheetData>", {"x"}); },
         "Excel çalışma sayfası okunamadı."},
        {"bos.xlsx", [](auto& p) { write_xlsx(p, {{}, book_table()}); }, "Excel dosyasında sütun başlığı bulunamadı."},
        {"bos.ods", [](auto& p) { write_ods(p, {{}, book_table()}); }, "Excel dosyasında sütun başlığı bulunamadı."},
        {"baslik.xlsx", [](auto& p) { write_xlsx(p, {{{S("Yazar"), S("ISBN")}}}); },
         "Excel dosyasında kitap adı sütunu bulunamadı."},
        {"liste.xlsx", [](auto& p) { write_xlsx(p, {{{S("Kitap Listesi")}, {S("Kitap Adı"), S("Yazar")}}}); },
         "Excel dosyasında yazar sütunu bulunamadı."},
        {"yazarsiz.xlsb", [](auto& p) { write_xlsb(p, {{{S("Kitap Adı"), S("Yayınevi")}}}); },
         "Excel dosyasında yazar sütunu bulunamadı."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.make(dir / c.name);
        auto rows = read_book_import_workbook((dir / c.name).string());
        // error() may only be asked of a failed result, so an unexpected success has to stop the
        // test first.
        ASSERT_FALSE(rows) << c.name;
        EXPECT_EQ(rows.error(), c.sentence) << c.name;
    }
}

}  // namespace
}  // namespace sorvek::test
