// The missing-books report, its spreadsheet and the counting PDF, through the real dispatcher.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "import/spreadsheet.h"
#include "import/zip_archive.h"
#include "inventory/inventory_library.h"
#include "inventory/inventory_pdf.h"
#include "support/new_file_faults.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;
using test::InventoryLibrary;

// Refusals are compared as whole strings, so a changed letter in a message fails the tests that
// use it.
constexpr const char* kBadPdf = "Geçerli bir sayım PDF'i oluşturulamadı.";
constexpr const char* kCannotCreate = "PDF dosyası oluşturulamadı.";
constexpr const char* kNoDownloads = "İndirilenler klasörü bulunamadı.";
constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";

// Binary mode keeps line endings as stored, so the result compares byte for byte with what was
// sent. A file that cannot be opened reads as empty text.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names without their folder, sorted because a directory iterator gives no fixed order. A missing
// folder throws.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

// The command takes its bytes as a JSON array of numbers: "%PDF-" becomes [37,80,68,70,45].
// Reading them as unsigned char keeps bytes above 127 from turning negative.
Json pdf_args(std::string_view bytes) {
    Json list = Json::array();
    for (unsigned char c : bytes) list.push_back(c);
    return Json{{"bytes", list}};
}

// Cuts the announced path out of a success message. A wrong prefix is recorded as a failure but
// does not stop the test, and an answer shorter than the prefix makes substr throw.
std::string path_of(const Json& answer, std::string_view prefix) {
    const auto text = answer.get<std::string>();
    EXPECT_TRUE(text.starts_with(prefix)) << text;
    return text.substr(prefix.size());
}

class InventoryFiles : public InventoryLibrary {
protected:
    // Three books, one on loan; D-01 scanned. Answers the open count's state.
    Json counted_library() {
        // The three books differ on purpose: D-01 drops out of the report once scanned, D-02 has
        // an ISBN with leading zeros, and D-03 has no ISBN, author or shelf.
        save_book("D-01", "Sefiller", "9789754589023", "Victor Hugo", "A-1");
        save_book("D-02", "Çalıkuşu", "0012", "Reşat Nuri", "B-2");
        save_book("D-03", "Aylak Adam", "", "", "");
        // Student 1 is the row that SetUp inserts. This loan is why D-03 is reported as "Ödünçte"
        // while D-02 is "Rafta".
        okj("checkout_book", Json{{"studentId", 1}, {"bookId", "D-03"}});
        // The scan needs the session id and revision from the answer of start, so the two calls
        // are nested.
        return scan(start("Yıl sonu"), "D-01");
    }
};

TEST_F(InventoryFiles, TheReportFollowsAnOpenCount) {
    auto current = counted_library();
    const Json id = current["session"]["id"];
    auto report = okj("inventory_report", Json{{"session", id}});
    // Comparing the dumped text fixes the order of the keys and rows as well as their values.
    EXPECT_EQ(report.dump(),
              R"({"kind":"inventory","title":"Yıl sonu","headers":["Barkod / ID","ISBN","Kitap Adı","Yazar",)"
              R"("Raf Numarası","Mevcut Durum"],"rows":[["D-02","0012","Çalıkuşu","Reşat Nuri","B-2","Rafta"],)"
              R"(["D-03","","Aylak Adam","","","Ödünçte"]],)"
              R"("summary":"2 kitap sayımda bulunamadı. Hiçbir kitap kayıp işaretlenmedi."})");

    // The inner answer carries the session state for the outer scan. With D-01 already counted, no
    // book is left missing.
    current = scan(scan(current, "D-02"), "D-03");
    report = okj("inventory_report", Json{{"session", id}});
    EXPECT_TRUE(report["rows"].empty());
    EXPECT_EQ(report["summary"], "0 kitap sayımda bulunamadı. Hiçbir kitap kayıp işaretlenmedi.");
    // The export of a count without missing books has the header row alone.
    auto saved = okj("export_inventory_xlsx", Json{{"session", id}});
    auto sheet = import::read_xlsx_first_sheet(path_of(saved, "Excel dosyası kaydedildi: "));
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows.size(), 1u);
    EXPECT_EQ(sheet->rows[0].cells.size(), 6u);

    EXPECT_EQ(error("inventory_report", Json{{"session", ""}}), "Sayım bu veritabanında bulunamadı.");
    EXPECT_EQ(error("inventory_report", Json{{"session", "yok"}}), "Sayım bu veritabanında bulunamadı.");
    EXPECT_EQ(error("export_inventory_xlsx", Json{{"session", "yok"}}), "Sayım bu veritabanında bulunamadı.");
    // The one file is the header-only export above; the refused export for "yok" added none.
    EXPECT_EQ(files_in(downloads).size(), 1u);
}

TEST_F(InventoryFiles, TheSpreadsheetHoldsTheMissingBooksAsText) {
    auto current = counted_library();
    auto saved = okj("export_inventory_xlsx", Json{{"session", current["session"]["id"]}});
    const fs::path path = path_of(saved, "Excel dosyası kaydedildi: ");
    // The name comes from the clock fixed in SetUp: 7 March 2025, 10:00:00 and 42 ms give
    // 20250307_100000_042.
    EXPECT_EQ(path, downloads / "Sorvek_Demirbas_Sayimi_20250307_100000_042.xlsx");
    EXPECT_EQ(files_in(downloads), std::vector<fs::path>{path.filename()});

    auto sheet = import::read_xlsx_first_sheet(path);
    ASSERT_TRUE(sheet);
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : sheet->rows) {
        // Cells are placed by their own column number, so one the reader leaves out stays an empty
        // string and the rows compare at full width. A column past the sixth makes at() throw.
        std::vector<std::string> cells(6);
        for (const auto& cell : row.cells) cells.at(cell.column) = cell.text;
        rows.push_back(cells);
    }
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {"Barkod / ID", "ISBN", "Kitap Adı", "Yazar", "Raf Numarası", "Mevcut Durum"},
                        {"D-02", "0012", "Çalıkuşu", "Reşat Nuri", "B-2", "Rafta"},
                        {"D-03", "", "Aylak Adam", "", "", "Ödünçte"}}));

    // The parts the reader does not show: the sheet's name, the widths, the frozen first row, no
    // cell format and no number cell (the ISBN "0012" stays text).
    auto archive = import::ZipArchive::open(path);
    ASSERT_TRUE(archive);
    const auto workbook = archive->read("xl/workbook.xml").value_or("");
    EXPECT_NE(workbook.find(R"(<sheet name="Sayımda Bulunamayanlar")"), std::string::npos) << workbook;
    // Searching again from one character past the first match shows that there is no second sheet.
    EXPECT_EQ(workbook.find("<sheet ", workbook.find("<sheet ") + 1), std::string::npos);
    const auto xml = archive->read("xl/worksheets/sheet1.xml").value_or("");
    const double widths[] = {24, 22, 55, 35, 24, 20};
    for (int column = 0; column < 6; ++column) {
        // libxlsxwriter stores the width with its padding for the default font.
        const std::regex col(R"(<col min=")" + std::to_string(column + 1) + R"(" max=")" + std::to_string(column + 1) +
                             R"re(" width="([0-9.]+)")re");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(xml, found, col)) << column;
        // A width of 24 is therefore expected as 24.7109375.
        EXPECT_NEAR(std::stod(found[1]), widths[column] + 0.7109375, 1e-6) << column;
    }
    EXPECT_NE(xml.find(R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"),
              std::string::npos) << xml;
    EXPECT_EQ(xml.find(" s=\""), std::string::npos);  // no cell carries a format
    // Matches the opening tag of a cell that has a reference. The loop then requires t="s", a
    // shared string, in each one, which a number cell would lack.
    const std::regex cell("<c r=\"[A-Z]+[0-9]+\"( [^>]*)?>");
    std::size_t cells = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it, ++cells)
        EXPECT_NE(it->str().find("t=\"s\""), std::string::npos) << it->str();
    // Three rows of six make 18 cells, less the ISBN, author and shelf that D-03 lacks.
    EXPECT_EQ(cells, 15u);  // an empty text leaves its cell empty

    // A second export in the same millisecond replaces the first file.
    scan(current, "D-02");
    // With D-02 now scanned the content differs, but the fixed clock gives the same name, so the
    // whole answer equals the first one.
    EXPECT_EQ(okj("export_inventory_xlsx", Json{{"session", current["session"]["id"]}}), saved);
    EXPECT_EQ(files_in(downloads), std::vector<fs::path>{path.filename()});
    auto replaced = import::read_xlsx_first_sheet(path);
    ASSERT_TRUE(replaced);
    // The header and D-03 remain; three rows would mean that the old content was still there.
    EXPECT_EQ(replaced->rows.size(), 2u);
}

TEST_F(InventoryFiles, ExportFoldersAndGuards) {
    auto current = counted_library();
    const Json args = {{"session", current["session"]["id"]}};

    // A folder the system names but that does not exist is not created.
    platform.downloads_folder = [this]() -> Result<fs::path> { return root / "yok"; };
    EXPECT_EQ(error("export_inventory_xlsx", args), "Excel dosyası kaydedilemedi.");
    EXPECT_EQ(error("save_inventory_pdf", pdf_args("%PDF-1.7")), kCannotCreate);
    EXPECT_FALSE(fs::exists(root / "yok"));

    // No folder at all: said before the database is opened (here: the file is gone).
    platform.downloads_folder = []() -> Result<fs::path> { return fail("İndirilenler klasörü bulunamadı."); };
    // With the file moved away, a command that opened the database first would answer with some
    // other error than the missing folder.
    fs::rename(database, root / "elsewhere.db");
    EXPECT_EQ(error("export_inventory_xlsx", args), kNoDownloads);
    EXPECT_EQ(error("save_inventory_pdf", pdf_args("%PDF-1.7")), kNoDownloads);
    // The report writes no file, so it must fail for another reason than the downloads folder.
    EXPECT_NE(error("inventory_report", args), kNoDownloads);
    fs::rename(root / "elsewhere.db", database);

    // A state with neither a login nor an activated database, on the platform whose downloads
    // folder still fails. The answers below show which check comes first: login, then database,
    // then folder.
    AppState fresh;
    for (const char* name : {"inventory_report", "export_inventory_xlsx"})
        EXPECT_EQ(test::call(fresh, platform, name, args.dump()).error(), kAdminRequired) << name;
    // "x" is no PDF either, yet the missing login is what gets reported.
    EXPECT_EQ(test::call(fresh, platform, "save_inventory_pdf", pdf_args("x").dump()).error(), kAdminRequired);
    {
        // The block releases the lock on the session slot before the dispatcher runs again.
        auto slot = fresh.admin_session.lock();
        start_admin_session(fresh, *slot);
    }
    EXPECT_EQ(test::call(fresh, platform, "export_inventory_xlsx", args.dump()).error(), "Sorvek veritabanı bulunamadı.");
    EXPECT_EQ(test::call(fresh, platform, "save_inventory_pdf", pdf_args("x").dump()).error(),
              "Sorvek veritabanı bulunamadı.");
    // 256 does not fit in a byte, so the arguments are refused before the missing database is
    // noticed. Only the first 26 characters are compared, which leaves the rest of the message
    // free.
    EXPECT_EQ(test::call(fresh, platform, "save_inventory_pdf", R"({"bytes":[37,80,256]})").error().substr(0, 26),
              "invalid args `bytes` for c");
}

TEST_F(InventoryFiles, TheCountingPdfIsANewFile) {
    // These five bytes are the shortest content that is accepted.
    auto saved = okj("save_inventory_pdf", pdf_args("%PDF-"));
    const fs::path path = path_of(saved, "PDF dosyası kaydedildi: ");
    EXPECT_EQ(path, downloads / "Sorvek_Demirbas_Sayimi_20250307_100000_042.pdf");
    EXPECT_EQ(read_all(path), "%PDF-");

    // The same millisecond names the same file: refused, the first file untouched.
    EXPECT_EQ(error("save_inventory_pdf", pdf_args("%PDF-other")), kCannotCreate);
    EXPECT_EQ(read_all(path), "%PDF-");

    // One byte short, a wrong fifth byte, and nothing at all. The clock still gives the name
    // already taken, so kBadPdf instead of kCannotCreate also shows that the content is checked
    // first.
    for (std::string_view bad : {std::string_view("%PDF"), std::string_view("%PDF+1.7"), std::string_view("")})
        EXPECT_EQ(error("save_inventory_pdf", pdf_args(bad)), kBadPdf) << bad;
    EXPECT_EQ(files_in(downloads).size(), 1u);
}

TEST_F(InventoryFiles, ACountingPdfNotWrittenOrNotProvedIsNotSavedAndNotLeft) {
    for (const auto fault : test::kStoreFaults) {
        // The fault lasts for one round of the loop, as the scope object ends with it.
        test::StoreFaultScope scope(fault);
        EXPECT_EQ(error("save_inventory_pdf", pdf_args("%PDF-1.7")), "PDF kaydedilemedi.") << test::store_fault_name(fault);
        // Checked in each round because the name never changes: a leftover file would make the
        // next round fail for the wrong reason.
        EXPECT_TRUE(files_in(downloads).empty()) << test::store_fault_name(fault);
    }
}

TEST(InventoryPdf, SizesAtTheLimits) {
    test::TempFolder folder;
    // Each save gets its own millisecond and so its own name, which keeps a refusal from being a
    // name clash.
    const auto at = [](int ms) { return test::fixed_local_time(2025, 1, 14, 9, 30, 5, ms)(); };
    // Filled to exactly the limit; the signature overwrites the first five bytes and leaves the
    // size as it is.
    std::vector<std::uint8_t> largest(kInventoryPdfMaxBytes, '\n');
    std::memcpy(largest.data(), "%PDF-", 5);
    auto saved = save_inventory_pdf(largest, folder.path(), at(42));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->filename(), "Sorvek_Demirbas_Sayimi_20250114_093005_042.pdf");
    EXPECT_EQ(fs::file_size(*saved), kInventoryPdfMaxBytes);

    // One byte over the limit is enough for a refusal.
    largest.push_back('\n');
    EXPECT_EQ(test::error_of(save_inventory_pdf(largest, folder.path(), at(43))), kBadPdf);
    EXPECT_EQ(test::error_of(save_inventory_pdf(std::vector<std::uint8_t>{'%', 'P', 'D', 'F'}, folder.path(), at(44))),
              kBadPdf);
    // The bytes are checked before the folder is asked for.
    EXPECT_EQ(test::error_of(save_inventory_pdf(std::vector<std::uint8_t>{'x'}, fail(kNoDownloads), at(45))), kBadPdf);
    // Only the save at the exact limit left a file.
    EXPECT_EQ(files_in(folder.path()).size(), 1u);
}

}  // namespace
}  // namespace sorvek
