// The spreadsheet exports through the real dispatcher: files written into the Downloads folder,
// read back with the project's spreadsheet reader and, for what it does not show (sheet names,
// cell types, the header style, column widths), straight from the file's XML parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/spreadsheet.h"
#include "reports/reports_fixture.h"
#include "reports/workbook_file.h"
#include "reports/xlsx_parts.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Stands between the row count and the full path, so its leading space and closing ": " are both
// part of the expected answer.
constexpr const char* kSaved = " kayıt Excel dosyasına aktarıldı: ";

// The used rectangle as rows of texts (empty cells as empty texts).
Rows sheet_rows(const fs::path& path) {
    // Checks with EXPECT because ASSERT cannot be used in a function that returns a value. An
    // unreadable file gives no rows, so callers that index the result use at() or check the size
    // first.
    auto sheet = import::read_xlsx_first_sheet(path);
    EXPECT_TRUE(sheet) << path;
    Rows out;
    if (!sheet) return out;
    for (const auto& row : sheet->rows) {
        // The row is filled to the sheet's full width first and each cell then placed by its
        // column index, so a cell the reader leaves out becomes "" and all rows have equal length.
        std::vector<std::string> cells(sheet->width);
        for (const auto& cell : row.cells) cells[cell.column] = cell.text;
        out.push_back(std::move(cells));
    }
    return out;
}

// Seeds three students and three books that mix NULL, empty text and digit-only text, then logs
// in. Tests therefore start with an administrator session and an empty Downloads folder.
class ReportExport : public test::ReportsFixture {
protected:
    void SetUp() override {
        ReportsFixture::SetUp();
        // Inserted after the base SetUp, which creates the database. The books go in out of title
        // order, so the expected order of the sheet cannot come from insertion.
        sql(R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, okul_birimi, ad, soyad, sinif, veli_telefon, durum) VALUES
                (1, '101', 'Lise', 'Ada', 'Kaya', '9-A', '05321234567', 'Aktif'),
                (2, '007', 'Genel', 'Can', 'Er', NULL, NULL, NULL),
                (3, '103', 'Lise', 'Ece', 'Su', '12-A', '', 'Aktif');
            INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, yayinevi, baski_yili, kategori, cevirmen,
                                  sayfa_sayisi, dil, raf_no, durum) VALUES
                ('SOR2', '9789750719387', 'Çalıkuşu', 'Reşat Nuri', 'İnkılap', '1999', 'Roman', NULL, '400', 'Türkçe', NULL, 'Rafta'),
                ('SOR1', NULL, '=1+2', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'A-1', NULL),
                ('SOR3', '975', 'Aylak Adam', 'Yusuf Atılgan', '', '1959', '', '', '', '', '', 'Ödünçte');
        )");
        login();
    }
    // Sends both dates even when they are empty, because the command requires all three arguments.
    // Returns the whole answer so that tests can also check refusals.
    test::Answer export_kind(std::string_view kind, std::string_view start = "", std::string_view end = "") {
        return call("export_report", Json{{"kind", kind}, {"startDate", start}, {"endDate", end}}.dump());
    }
    // The count leaves out the header: the book sheet has four rows, but its answer says 3.
    std::string saved_answer(std::size_t rows, const char* name) {
        return std::to_string(rows) + kSaved + (downloads / name).string();
    }
};

TEST_F(ReportExport, TheBookListIsOneSheetOfTextCellsWithABoldCentredHeaderAndFittedWidths) {
    // A start date that is no date at all must not matter to a kind that has no date range.
    auto answer = export_kind("books", "whatever", "");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, saved_answer(3, "Sorvek_books.xlsx"));

    const fs::path file = downloads / "Sorvek_books.xlsx";
    // Books come by title in byte order: "=" (0x3D), then "A" (0x41), then the first byte of "Ç"
    // (0xC3). NULL and empty text both read back as "".
    const Rows header_and_books{
        {"Kitap ID", "ISBN", "Kitap Adı", "Yazar", "Yayınevi", "Baskı Yılı", "Kategori", "Çevirmen", "Sayfa Sayısı", "Dil",
         "Raf No", "Durum"},
        {"SOR1", "", "=1+2", "", "", "", "", "", "", "", "A-1", ""},
        {"SOR3", "975", "Aylak Adam", "Yusuf Atılgan", "", "1959", "", "", "", "", "", "Ödünçte"},
        {"SOR2", "9789750719387", "Çalıkuşu", "Reşat Nuri", "İnkılap", "1999", "Roman", "", "400", "Türkçe", "", "Rafta"},
    };
    EXPECT_EQ(sheet_rows(file), header_and_books);

    auto parts = test::read_xlsx_parts(file);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->sheet_names, std::vector<std::string>{"Kitaplar"});
    std::size_t header_cells = 0;
    for (const auto& cell : parts->cells) {
        // Every cell is text: "1999", "400" and "=1+2" included (no number, no formula).
        EXPECT_EQ(cell.type, "s") << cell.ref;
        // Must stop the test on failure, since the next line uses the style number as an index.
        ASSERT_LT(static_cast<std::size_t>(cell.style), parts->cell_styles.size());
        const auto& style = parts->cell_styles[cell.style];
        // Twelve columns run from A to L, so a header reference is one letter and "1". "A11" would
        // fail on length and "B2" on its digit; a column past Z would need another test.
        const bool header = cell.ref.size() == 2 && cell.ref[1] == '1';
        EXPECT_EQ(style.bold, header) << cell.ref;
        EXPECT_EQ(style.horizontal, header ? "center" : "") << cell.ref;
        header_cells += header;
    }
    // Without this count a file with no cells would pass the loop above unnoticed.
    EXPECT_EQ(header_cells, 12u);
    // The expected widths come from the same function, given the header and the book rows
    // separately. Its result is indexed from 0, while the file's columns are numbered from 1.
    const auto widths = fitted_column_widths(header_and_books.front(),
                                             Rows(header_and_books.begin() + 1, header_and_books.end()));
    ASSERT_EQ(parts->column_widths.size(), 12u);
    for (std::size_t column = 0; column < widths.size(); ++column)
        EXPECT_NEAR(parts->column_widths.at(static_cast<int>(column) + 1), widths[column], 1.0) << column;
    // "Sayfa Sayısı" (12 characters, 13 bytes) is wider than "400"; the ISBN is the widest of its column.
    EXPECT_GT(parts->column_widths.at(2), parts->column_widths.at(1));
}

TEST_F(ReportExport, StudentsReservationsAndDisciplineEachGetTheirOwnFile) {
    // Gives the three students three different stored statuses: 'Aktif', NULL and now 'Arsiv'.
    sql("UPDATE Ogrenciler SET durum = 'Arsiv' WHERE ogrenci_id = 3");
    ok("reserve_book", R"({"studentId":1,"isbn":"975"})");
    // Lent on 7 March and due on the 22nd, the book comes back on the 27th: five late days at 2.5
    // make the 12,50 checked below.
    lend_and_return(1, "SOR2", 3, 7, 3, 27);

    ASSERT_EQ(export_kind("students").value, saved_answer(3, "Sorvek_students.xlsx"));
    // The stored status orders: none first (shown as Aktif), then Aktif, then Arsiv.
    EXPECT_EQ(sheet_rows(downloads / "Sorvek_students.xlsx"),
              (Rows{{"Okul No", "Okul Birimi", "Ad", "Soyad", "Sınıf", "Veli Telefonu", "Durum"},
                    {"007", "Genel", "Can", "Er", "", "", "Aktif"},
                    {"101", "Lise", "Ada", "Kaya", "9-A", "05321234567", "Aktif"},
                    {"103", "Lise", "Ece", "Su", "12-A", "", "Arsiv"}}));

    ASSERT_EQ(export_kind("reservations").value, saved_answer(1, "Sorvek_reservations.xlsx"));
    // Row 0 is the header, so at(1) is the single reservation. It carries 7 March, the day the
    // fixture's clock shows.
    EXPECT_EQ(sheet_rows(downloads / "Sorvek_reservations.xlsx").at(1),
              (std::vector<std::string>{"Aylak Adam", "975", "Ada", "Kaya", "9-A", "2025-03-07", "Bekliyor"}));

    ASSERT_EQ(export_kind("discipline").value, saved_answer(1, "Sorvek_discipline.xlsx"));
    const Rows discipline = sheet_rows(downloads / "Sorvek_discipline.xlsx");
    ASSERT_EQ(discipline.size(), 2u);
    EXPECT_EQ(discipline[1].at(7), "12,50");

    for (const char* name : {"Sorvek_students.xlsx", "Sorvek_reservations.xlsx", "Sorvek_discipline.xlsx"}) {
        auto parts = test::read_xlsx_parts(downloads / name);
        ASSERT_TRUE(parts) << name;
        for (const auto& cell : parts->cells) EXPECT_EQ(cell.type, "s") << name << " " << cell.ref;
    }
    EXPECT_EQ(test::read_xlsx_parts(downloads / "Sorvek_discipline.xlsx")->sheet_names,
              std::vector<std::string>{"Disiplin ve Kasa Geçmişi"});
    EXPECT_EQ(test::read_xlsx_parts(downloads / "Sorvek_students.xlsx")->sheet_names,
              std::vector<std::string>{"Öğrenciler"});
}

TEST_F(ReportExport, UnknownKindsAndTheLoanHistoryWriteNoFile) {
    struct Case {
        const char* kind;
        const char* start;
        const char* end;
        const char* sentence;
    };
    // Kinds match by exact case, and "overdue" is a report kind but not an export. For
    // loan_history the range is judged first: a single day is valid and leads to the PDF sentence,
    // while a reversed or empty range gets the date sentence.
    const Case cases[] = {
        {"Books", "", "", "Bilinmeyen dışa aktarım türü."},
        {"", "", "", "Bilinmeyen dışa aktarım türü."},
        {"overdue", "", "", "Bilinmeyen dışa aktarım türü."},
        {"loan_history", "2025-09-01", "2025-09-01", "Ödünç ve iade hareketleri PDF olarak indirilir."},
        {"loan_history", "2025-09-10", "2025-09-01", "Geçerli bir başlangıç ve bitiş tarihi seçin."},
        {"loan_history", "", "", "Geçerli bir başlangıç ve bitiş tarihi seçin."},
    };
    for (const Case& c : cases) EXPECT_EQ(export_kind(c.kind, c.start, c.end).error(), c.sentence) << c.kind;
    // The folder belongs to this test alone and starts empty, so one check covers all six
    // refusals.
    EXPECT_TRUE(fs::is_empty(downloads));

    // All three arguments are required, even where the kind does not use the dates.
    EXPECT_NE(call("export_report", R"({"kind":"books","startDate":""})").error().find("endDate"), std::string::npos);
}

TEST_F(ReportExport, TheGuardsComeBeforeTheKindAndTheFolderIsNeverCreated) {
    // With this valid range a logged-in caller would get the PDF sentence, so the administrator
    // sentence shows that the session is checked first.
    logout();
    EXPECT_EQ(export_kind("books").error(), "Bu işlem için yönetici girişi gereklidir.");
    EXPECT_EQ(export_kind("loan_history", "2025-09-01", "2025-09-01").error(), "Bu işlem için yönetici girişi gereklidir.");
    login();
    // A platform without the folder function and one whose function fails must give the same
    // sentence.
    platform.downloads_folder = nullptr;
    EXPECT_EQ(export_kind("books").error(), "İndirilenler klasörü bulunamadı.");
    platform.downloads_folder = []() -> Result<fs::path> { return fail("İndirilenler klasörü bulunamadı."); };
    EXPECT_EQ(export_kind("books").error(), "İndirilenler klasörü bulunamadı.");
    // Here the folder lookup succeeds but its path does not exist, so the failure moves to the
    // saving step and has another sentence.
    const fs::path missing = downloads / "yok";
    platform.downloads_folder = [missing]() -> Result<fs::path> { return missing; };
    EXPECT_EQ(export_kind("books").error(), "Excel dosyası kaydedilemedi.");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ReportExport, ATooLongCellLeavesTheEarlierFileWholeAndLengthsCountCharacters) {
    ASSERT_TRUE(export_kind("books").ok);
    const fs::path file = downloads / "Sorvek_books.xlsx";
    // Kept as raw bytes, so the later comparison would notice even a rewrite with the same cells.
    const std::string earlier = test::read_file(file);

    // 40,000 characters: more than a cell may hold.
    sql("UPDATE Kitaplar SET kitap_adi = '" + std::string(40'000, 'a') + "' WHERE kitap_id = 'SOR1'");
    EXPECT_EQ(export_kind("books").error(), "Excel satırları yazılamadı.");
    EXPECT_EQ(test::read_file(file), earlier);
    // Exactly one entry means that the failed export left no partial or temporary file beside the
    // earlier one.
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1);

    // 20,000 "ş" are 40,000 bytes but only 20,000 characters: they fit, and replace the file.
    std::string wide;
    for (int i = 0; i < 20'000; ++i) wide += "ş";
    sql("UPDATE Kitaplar SET kitap_adi = '" + wide + "' WHERE kitap_id = 'SOR1'");
    auto answer = export_kind("books");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_NE(test::read_file(file), earlier);
    const Rows rows = sheet_rows(file);
    // Guards the index below: the header and three books make four rows, with the long title last.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3][2], wide);  // "Aylak Adam" < "Çalıkuşu" < "ş…" in byte order
}

}  // namespace
}  // namespace sorvek
