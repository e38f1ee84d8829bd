// The graphical analysis and its workbook through the real dispatcher, on a real encrypted
// database whose students, books and loans come from the real commands (the desk lends on the
// day the test's clock shows); a few rows no command can make are written as SQL fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "import/spreadsheet.h"
#include "support/dispatch.h"
#include "support/library_platform.h"
#include "workbook_xml.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// The summary when all four series are empty. The answer and the workbook's last sheet must both
// carry exactly this text.
constexpr const char* kEmptySummary =
    "En yüksek okuma hareketine sahip sınıf henüz veri yok. En yoğun ay henüz veri yok. "
    "Koleksiyonda en yaygın kategori henüz veri yok. En çok okunan kitap henüz veri yok.";

// Reads a file unchanged for byte comparison. A file that cannot be opened gives an empty string,
// so callers check for that before they compare.
std::string read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// An empty library with a signed-in administrator and a clock the test sets. Records are made with
// the helper commands, while sql() changes rows behind the commands' back.
class AnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is set first, because activation, login and every later loan may read the day
        // from it.
        on_day(2025, 9, 1);
        fs::create_directories(database.parent_path());
        fs::create_directories(downloads);
        platform.downloads_folder = [this]() -> Result<fs::path> { return downloads; };
        // The order matters: the file must exist before it is activated, and the session is
        // started on the activated state.
        ASSERT_TRUE(test::create_library_database(database, *platform.compatibility_key));
        ASSERT_TRUE(activate_database(state, platform, database));
        login();
    }
    void on_day(int year, int month, int day) { platform.wall_now = test::fixed_local_time(year, month, day, 10, 0, 0, 0); }
    // Works on the file directly with the compatibility key, so it can write values the commands
    // would not produce.
    void sql(const std::string& script) { test::run_sql(database, *platform.compatibility_key, script); }
    // Every command must be handled and must answer exactly once. Whether it succeeded is left to
    // the caller, so refusals can go through here too.
    test::Answer call(std::string_view name, std::string_view args = "{}") {
        auto answer = test::call(state, platform, name, args);
        EXPECT_TRUE(answer.handled) << name;
        EXPECT_EQ(answer.replies, 1) << name;
        return answer;
    }
    // For commands that must succeed. It uses EXPECT because a gtest ASSERT returns without a
    // value and cannot stand in a function that returns one.
    Json ok(std::string_view name, std::string_view args = "{}") {
        auto answer = call(name, args);
        EXPECT_TRUE(answer.ok) << name << " " << args << ": " << answer.value;
        return answer.value;
    }
    // Starts the session directly without a password. The slot stays locked until the function
    // returns, so no command may be called from inside it.
    void login() {
        auto slot = state.admin_session.lock();
        ASSERT_TRUE(slot);
        start_admin_session(state, *slot);
    }
    void logout() { ok("logout_admin"); }
    // A null studentId asks for a new student, and the id comes back in the answer. The last name
    // is the same for all, since the analysis groups by class.
    std::int64_t add_student(const std::string& number, const std::string& name, const std::string& class_name) {
        Json input = {{"schoolNumber", number}, {"schoolUnit", "Ortaokul"}, {"firstName", name},
                      {"lastName", "Okur"},     {"className", class_name}, {"guardianPhone", ""}};
        Json args = {{"studentId", nullptr}, {"input", input}};
        return ok("save_student", args.dump())["studentId"].get<std::int64_t>();
    }
    // A null selectedBookId makes a new copy. With syncIsbnCopies off and no ISBN, copies of one
    // title keep their own spelling and category, which the grouping tests need.
    void add_book(const std::string& id, const std::string& title, const std::string& author,
                  const std::string& category) {
        Json input = {{"bookId", id},         {"isbn", ""},          {"title", title},       {"author", author},
                      {"publisher", ""},      {"publicationYear", ""}, {"category", category}, {"translator", ""},
                      {"pageCount", ""},      {"language", ""},      {"shelf", ""},          {"coverUrl", ""}};
        Json args = {{"selectedBookId", nullptr}, {"input", input}, {"syncIsbnCopies", false}};
        ok("save_inventory_book", args.dump());
    }
    // One loan made at the desk on the clock's day and brought back the same day.
    void lend(std::int64_t student, const std::string& book) {
        // The return makes the copy free to be lent again, while the finished loan stays in the
        // table and is counted.
        ok("checkout_book", Json({{"studentId", student}, {"bookId", book}}).dump());
        ok("return_book", Json({{"bookId", book}}).dump());
    }
    // The name is fixed, so a later export replaces the earlier workbook.
    fs::path workbook() const { return downloads / "Sorvek_Grafiksel_Analiz.xlsx"; }

    // Members are built in this order and each path depends on the one before, so root must stay
    // first. Destruction runs backwards: state goes before the folder that holds its database.
    test::TempFolder root;
    Platform platform = test::library_platform(root.path());
    fs::path database = platform.folders.program_data / "sorvek.db";
    fs::path downloads = root.path() / "home" / "İndirilenler";
    AppState state;
};

// Takes the labels in the answer's order, so a comparison checks the sorting as well.
std::vector<std::string> labels(const Json& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item["label"].get<std::string>());
    return out;
}

std::vector<std::int64_t> values(const Json& items) {
    std::vector<std::int64_t> out;
    for (const auto& item : items) out.push_back(item["value"].get<std::int64_t>());
    return out;
}

TEST_F(AnalysisTest, AnEmptyLibraryAnswersFourEmptySeriesAndHeaderOnlySheets) {
    logout();  // either role may look
    auto analysis = ok("get_graphical_analysis");
    EXPECT_EQ(analysis.dump(), Json({{"classes", Json::array()},
                                     {"monthlyTrend", Json::array()},
                                     {"categories", Json::array()},
                                     {"popularBooks", Json::array()},
                                     {"summary", kEmptySummary}})
                                   .dump());
    EXPECT_EQ(analysis.dump().find("\"classes\""), 1u);  // keys in the record's order

    login();
    auto exported = ok("export_graphical_analysis");
    EXPECT_EQ(exported, "0 analiz satırı Excel dosyasına aktarıldı: " + workbook().string());
    auto book = test::read_xlsx_book(workbook());
    ASSERT_TRUE(book);
    // Four series and the summary sheet. The indexing below needs all five, hence the ASSERT.
    ASSERT_EQ(book->sheets.size(), 5u);
    const std::vector<std::vector<std::string>> headers{{"Sınıf", "Açıklama", "Değer", "Yüzde"},
                                                        {"Ay", "Açıklama", "Değer", "Yüzde"},
                                                        {"Kategori", "Açıklama", "Değer", "Yüzde"},
                                                        {"Kitap", "Yazar", "Değer", "Yüzde"}};
    for (std::size_t s = 0; s < 4; ++s) {
        const auto& sheet = book->sheets[s];
        // Four cells are just the header row, so an empty series writes no data row at all.
        ASSERT_EQ(sheet.cells.size(), 4u) << sheet.name;
        for (std::size_t c = 0; c < 4; ++c) {
            // Builds the cell names A1 to D1 from the column number. The cell's style is an index
            // into the workbook's list of formats.
            const auto& cell = sheet.cells.at(std::string(1, static_cast<char>('A' + c)) + "1");
            EXPECT_EQ(cell.value, headers[s][c]);
            EXPECT_TRUE(book->bold_centred.at(static_cast<std::size_t>(cell.style))) << sheet.name << " " << c;
        }
    }
    const auto& summary = book->sheets[4];
    EXPECT_EQ(summary.name, "Erişilebilir Özet");
    EXPECT_EQ(summary.cells.at("A1").value, "Grafiksel Analiz Özeti");
    EXPECT_TRUE(book->bold_centred.at(static_cast<std::size_t>(summary.cells.at("A1").style)));
    EXPECT_EQ(summary.cells.at("A2").value, kEmptySummary);
    EXPECT_FALSE(book->bold_centred.at(static_cast<std::size_t>(summary.cells.at("A2").style)));
}

TEST_F(AnalysisTest, FourSeriesAndTheSummaryFromDeskActivity) {
    // The loans come to 12: six by Ada, three by Can, one by Ece and two by Nur. The figures below
    // all follow from these rows and the nine copies.
    const auto ada = add_student("101", "Ada", "9-A");
    const auto can = add_student("102", "Can", "9-B");
    const auto ece = add_student("103", "Ece", "9-C");
    const auto nul = add_student("104", "Nur", "9-D");
    add_book("SOR0001", "Momo", "Michael Ende", "Roman");
    add_book("SOR0002", "MOMO", "michael ende", "Roman");
    add_book("SOR0003", "Küçük Prens", "Saint-Exupéry", "Roman");
    add_book("SOR0004", "KÜÇÜK PRENS", "Saint-Exupéry", "Öykü");
    add_book("SOR0005", "Çalıkuşu", "Reşat Nuri", "Öykü");
    add_book("SOR0006", "Tutunamayanlar", "Oğuz Atay", "");
    add_book("SOR0007", "Yaban", "", "");
    add_book("SOR0008", "Sinekli Bakkal", "Halide Edib", "   ");
    add_book("SOR0009", "Kuyucaklı Yusuf", "Sabahattin Ali", "");

    // The clock may go backwards; these two loans give August its own month.
    on_day(2025, 8, 20);
    lend(nul, "SOR0001");
    lend(nul, "SOR0006");
    on_day(2025, 9, 10);
    lend(ada, "SOR0001");
    lend(ada, "SOR0002");
    lend(ada, "SOR0001");
    lend(can, "SOR0004");
    lend(can, "SOR0003");
    on_day(2025, 10, 6);
    lend(ada, "SOR0003");
    lend(ada, "SOR0001");
    lend(ada, "SOR0005");
    lend(can, "SOR0002");
    lend(ece, "SOR0005");
    // A student whose status is NULL counts nowhere in the classes (the class report counts them);
    // a copy whose category is NULL joins the blank ones.
    sql("UPDATE Ogrenciler SET durum = NULL WHERE ogrenci_id = " + std::to_string(nul) +
        "; UPDATE Kitaplar SET kategori = NULL WHERE kitap_id = 'SOR0007';");

    logout();
    auto a = ok("get_graphical_analysis");
    EXPECT_EQ(labels(a["classes"]), (std::vector<std::string>{"9-A", "9-B", "9-C"}));
    // Nur's loans are left out of the total as well: the shares are 6, 3 and 1 of 10, not of 12.
    EXPECT_EQ(values(a["classes"]), (std::vector<std::int64_t>{6, 3, 1}));
    EXPECT_EQ(a["classes"][0].dump(), R"({"label":"9-A","detail":"","value":6,"percentage":60.0})");
    EXPECT_EQ(a["classes"][1]["percentage"], 30.0);
    EXPECT_EQ(a["classes"][2]["percentage"], 10.0);

    EXPECT_EQ(labels(a["monthlyTrend"]), (std::vector<std::string>{"2025-08", "2025-09", "2025-10"}));
    // All 12 loans are here, with August made up of Nur's two.
    EXPECT_EQ(values(a["monthlyTrend"]), (std::vector<std::int64_t>{2, 5, 5}));

    EXPECT_EQ(labels(a["categories"]), (std::vector<std::string>{"Kategori bilgisi yok", "Roman", "Öykü"}));
    // Copies are counted, not loans. The blank item joins two empty categories, one NULL and one
    // of spaces, so it has 4 of 9 copies, or 44.4 percent.
    EXPECT_EQ(values(a["categories"]), (std::vector<std::int64_t>{4, 3, 2}));
    EXPECT_DOUBLE_EQ(a["categories"][0]["percentage"].get<double>(), 400.0 / 9.0);

    // Momo and MOMO (ASCII letters folded) are one title; Küçük Prens and KÜÇÜK PRENS are two.
    const auto& popular = a["popularBooks"];
    ASSERT_EQ(popular.size(), 5u);
    // The test leaves open which spelling stands for the merged title; the checks below reuse
    // whichever was chosen.
    EXPECT_TRUE(popular[0]["label"] == "Momo" || popular[0]["label"] == "MOMO") << popular[0];
    EXPECT_TRUE(popular[0]["detail"] == "Michael Ende" || popular[0]["detail"] == "michael ende") << popular[0];
    // SOR0001 was lent four times and SOR0002 twice, so the title has 6 of the 12 loans, half of
    // them.
    EXPECT_EQ(popular[0]["value"], 6);
    EXPECT_EQ(popular[0]["percentage"], 50.0);
    // Titles with equal counts need a fixed order. K stands before Ç here, as in a comparison of
    // bytes; the Turkish alphabet has it the other way round. Books that were never lent are not
    // listed.
    EXPECT_EQ(labels(popular), (std::vector<std::string>{popular[0]["label"].get<std::string>(), "Küçük Prens",
                                                         "Çalıkuşu", "KÜÇÜK PRENS", "Tutunamayanlar"}));
    EXPECT_EQ(values(popular), (std::vector<std::int64_t>{6, 2, 2, 1, 1}));
    EXPECT_EQ(popular[2]["detail"], "Reşat Nuri");

    // Equal busiest months: the later one is named.
    EXPECT_EQ(a["summary"], "En yüksek okuma hareketine sahip sınıf 9-A: 6 ödünç işlemi. "
                            "En yoğun ay 2025-10: 5 ödünç işlemi. "
                            "Koleksiyonda en yaygın kategori Kategori bilgisi yok: 4 kitap. "
                            "En çok okunan kitap " +
                                popular[0]["label"].get<std::string>() + ": 6 okunma.");

    // The workbook holds the same figures: values and shares as number cells, unrounded.
    login();
    // 3 classes, 3 months, 3 categories and 5 books make 14 rows; headers and the summary are not
    // counted.
    EXPECT_EQ(ok("export_graphical_analysis"),
              "14 analiz satırı Excel dosyasına aktarıldı: " + workbook().string());
    auto book = test::read_xlsx_book(workbook());
    ASSERT_TRUE(book);
    std::vector<std::string> names;
    for (const auto& sheet : book->sheets) names.push_back(sheet.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Sınıflar", "Aylık Eğilim", "Kategoriler", "Popüler Kitaplar",
                                               "Erişilebilir Özet"}));
    const auto& classes = book->sheets[0].cells;
    EXPECT_EQ(classes.at("A2").value, "9-A");
    EXPECT_EQ(classes.count("B2"), 0u);  // an empty detail leaves no cell
    // A cell without a type attribute is a number in the workbook format, so an empty type shows
    // that the value was not written as text.
    EXPECT_EQ(classes.at("C2").type, "");
    EXPECT_EQ(classes.at("C2").value, "6");
    EXPECT_EQ(classes.at("D2").type, "");
    EXPECT_EQ(classes.at("D2").value, "60");
    EXPECT_FALSE(book->bold_centred.at(static_cast<std::size_t>(classes.at("A2").style)));
    const auto& categories = book->sheets[2].cells;
    EXPECT_EQ(categories.at("D2").type, "");
    EXPECT_NEAR(std::stod(categories.at("D2").value), 400.0 / 9.0, 1e-12);
    // A share rounded to two places would be "44.44", only five characters.
    EXPECT_GT(categories.at("D2").value.size(), 10u);  // not rounded to a few places
    const auto& titles = book->sheets[3].cells;
    EXPECT_EQ(titles.at("A4").value, "Çalıkuşu");
    EXPECT_EQ(titles.at("B4").value, "Reşat Nuri");
    EXPECT_EQ(titles.at("C4").value, "2");
    EXPECT_EQ(book->sheets[4].cells.at("A2").value, a["summary"]);
    // Widths follow the longest text of each column, header included.
    ASSERT_EQ(book->sheets[2].widths.size(), 4u);
    // Column A holds "Kategori bilgisi yok", 20 characters, against the 8 of the header "Açıklama"
    // in column B.
    EXPECT_GT(book->sheets[2].widths[0], book->sheets[2].widths[1]);

    // The program's own reader sees the first sheet's texts as a spreadsheet program shows them.
    auto first = import::read_xlsx_first_sheet(workbook());
    ASSERT_TRUE(first);
    // One header row and three classes.
    ASSERT_EQ(first->rows.size(), 4u);
    EXPECT_EQ(*import::find_cell(first->rows[0], 0), "Sınıf");
    EXPECT_EQ(*import::find_cell(first->rows[1], 0), "9-A");
    EXPECT_EQ(*import::find_cell(first->rows[1], 2), "6");
    // Row 3 is 9-C, and column 3 is its share of 10 percent.
    EXPECT_EQ(*import::find_cell(first->rows[3], 3), "10");
}

TEST_F(AnalysisTest, ElevenClassesListTenAndShareAmongThem) {
    // Classes 01 … 11 with 11 … 1 loans: the one with a single loan is not listed.
    std::vector<std::int64_t> students;
    for (int c = 1; c <= 11; ++c) {
        // The two-digit number makes "01-A" to "11-A", four characters and the terminating null.
        char name[8];
        std::snprintf(name, sizeof name, "%02d-A", c);
        students.push_back(add_student(std::to_string(200 + c), "Öğrenci", name));
    }
    add_book("SOR0100", "Kitap", "Yazar", "Roman");
    // Class c gets 12 - c loans: 11 for the first, 1 for the eleventh, 66 in all. One copy is
    // enough, since lend() returns it each time.
    for (int c = 1; c <= 11; ++c)
        for (int n = 0; n < 12 - c; ++n) lend(students[static_cast<std::size_t>(c - 1)], "SOR0100");

    auto a = ok("get_graphical_analysis");
    ASSERT_EQ(a["classes"].size(), 10u);
    EXPECT_EQ(a["classes"][0]["label"], "01-A");
    EXPECT_EQ(a["classes"][9]["label"], "10-A");
    double shares = 0;
    for (const auto& item : a["classes"]) shares += item["percentage"].get<double>();
    EXPECT_NEAR(shares, 100.0, 1e-9);
    // The ten listed classes have 66 - 1 = 65 loans, so the first has 11 of 65, about 16.9
    // percent. Dividing by all 66 would leave the shares short of 100.
    EXPECT_DOUBLE_EQ(a["classes"][0]["percentage"].get<double>(), 11 * 100.0 / 65.0);
    EXPECT_EQ(a["monthlyTrend"][0]["value"], 66);  // every loan, listed class or not
}

TEST_F(AnalysisTest, RowsNoCommandMakes) {
    // An issue day the SQL engine cannot read leaves the monthly series only; a blank class and
    // a student without class become one item.
    const auto ada = add_student("101", "Ada", "9-A");
    const auto bob = add_student("102", "Bora", "9-B");
    add_book("SOR0001", "Momo", "Michael Ende", "Roman");
    lend(ada, "SOR0001");
    lend(bob, "SOR0001");
    // Ada's loan gets a day in a form SQLite's date functions do not read. Her class becomes blank
    // and Bora's becomes NULL, which must end up as the same item.
    sql("UPDATE Odunc_Islemleri SET alis_tarihi = '15.09.2025' WHERE ogrenci_id = " + std::to_string(ada) +
        "; UPDATE Ogrenciler SET sinif = '  ' WHERE ogrenci_id = " + std::to_string(ada) +
        "; UPDATE Ogrenciler SET sinif = NULL WHERE ogrenci_id = " + std::to_string(bob) + ";");
    auto a = ok("get_graphical_analysis");
    EXPECT_EQ(labels(a["classes"]), (std::vector<std::string>{"Sınıf bilgisi yok"}));
    EXPECT_EQ(values(a["classes"]), (std::vector<std::int64_t>{2}));
    // Only Bora's loan has a readable month, while the classes above and the books below still
    // count both.
    EXPECT_EQ(values(a["monthlyTrend"]), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(values(a["popularBooks"]), (std::vector<std::int64_t>{2}));
}

TEST_F(AnalysisTest, AnUnreadableSeriesStopsTheAnalysisWithItsSentence) {
    const auto ada = add_student("101", "Ada", "9-A");
    add_book("SOR0001", "Momo", "Michael Ende", "Roman");
    lend(ada, "SOR0001");
    // Labels must be stored text (a text column still holds a blob as it is); the failing series'
    // sentence answers, nothing partial.
    const struct {
        // Each fixture breaks one series and its undo restores it before the next row, so the
        // sentence can only come from the series under test.
        const char* fixture;
        const char* undo;
        const char* sentence;
    } cases[] = {
        {"UPDATE Ogrenciler SET sinif = X'392D41'", "UPDATE Ogrenciler SET sinif = '9-A'", "Sınıf okuma dağılımı hazırlanamadı."},
        {"UPDATE Kitaplar SET kategori = X'526F6D616E'", "UPDATE Kitaplar SET kategori = 'Roman'", "Kategori dağılımı hazırlanamadı."},
        {"UPDATE Kitaplar SET kitap_adi = X'4D6F6D6F'", "UPDATE Kitaplar SET kitap_adi = 'Momo'", "Popüler kitaplar hazırlanamadı."},
    };
    for (const auto& c : cases) {
        sql(c.fixture);
        EXPECT_EQ(call("get_graphical_analysis").error(), c.sentence) << c.fixture;
        // The export prepares the same analysis first, so it fails with the same sentence and
        // writes no workbook.
        EXPECT_EQ(call("export_graphical_analysis").error(), c.sentence) << c.fixture;
        EXPECT_FALSE(fs::exists(workbook()));
        sql(c.undo);
    }
    // After the last undo the analysis works again, which shows that the failures left nothing
    // behind.
    EXPECT_TRUE(call("get_graphical_analysis").ok);
}

TEST_F(AnalysisTest, ExportGuardsInOrder) {
    logout();
    // The session is checked first, before the Downloads folder is asked for.
    EXPECT_EQ(call("export_graphical_analysis").error(), "Bu işlem için yönetici girişi gereklidir.");
    login();
    platform.downloads_folder = []() -> Result<fs::path> { return fail("İndirilenler klasörü bulunamadı."); };
    EXPECT_EQ(call("export_graphical_analysis").error(), "İndirilenler klasörü bulunamadı.");

    // A Downloads folder that is named but missing is never created: the save fails.
    const auto missing = root.path() / "home" / "Yok";
    // Captured by value, because the platform keeps this function and outlives the local variable.
    platform.downloads_folder = [missing]() -> Result<fs::path> { return missing; };
    EXPECT_EQ(call("export_graphical_analysis").error(), "Grafiksel analiz Excel dosyası kaydedilemedi.");
    EXPECT_FALSE(fs::exists(missing));

    // A state on which no database was activated; the platform and the file on disk are the same
    // as before.
    AppState unselected;
    auto answer = test::call(unselected, platform, "get_graphical_analysis");
    EXPECT_EQ(answer.error(), "Sorvek veritabanı bulunamadı.");
}

TEST_F(AnalysisTest, AFailedExportLeavesTheEarlierWorkbookWhole) {
    const auto ada = add_student("101", "Ada", "9-A");
    add_book("SOR0001", "Momo", "Michael Ende", "Roman");
    lend(ada, "SOR0001");
    // Makes the first workbook, so that the exports below have something to replace.
    ASSERT_TRUE(call("export_graphical_analysis").ok);
    const auto earlier = read_bytes(workbook());
    ASSERT_FALSE(earlier.empty());

    // 20,000 "ş" are 40,000 bytes but 20,000 characters: within a cell's limit.
    std::string wide;
    for (int i = 0; i < 20000; ++i) wide += "ş";
    // Without a WHERE this renames every copy, and here there is only one. The spreadsheet limit
    // is 32,767 characters a cell, so counting bytes would wrongly refuse this title.
    sql("UPDATE Kitaplar SET kitap_adi = '" + wide + "'");
    // One class, one month, one category and one book.
    EXPECT_EQ(call("export_graphical_analysis").value, "4 analiz satırı Excel dosyasına aktarıldı: " + workbook().string());
    auto book = test::read_xlsx_book(workbook());
    ASSERT_TRUE(book);
    EXPECT_EQ(book->sheets[3].cells.at("A2").value, wide);
    // From here on this is the workbook that a failed export has to leave alone.
    const auto good = read_bytes(workbook());

    // A title over the limit is refused while the sheets are filled: the earlier file stays.
    sql("UPDATE Kitaplar SET kitap_adi = '" + std::string(40000, 'x') + "'");
    EXPECT_EQ(call("export_graphical_analysis").error(), "Analiz Excel satırı yazılamadı.");
    // Equal bytes show that the file was not touched, not merely that a readable workbook is
    // there.
    EXPECT_EQ(read_bytes(workbook()), good);
    sql("UPDATE Kitaplar SET kitap_adi = 'Momo'");

    // A save that cannot replace the name (a folder stands there) leaves no temporary file behind.
    fs::remove(workbook());
    // The subfolder keeps the obstacle from being empty, so it can be neither replaced by a file
    // nor removed as an empty folder.
    fs::create_directories(workbook() / "inside");
    EXPECT_EQ(call("export_graphical_analysis").error(), "Grafiksel analiz Excel dosyası kaydedilemedi.");
    EXPECT_TRUE(fs::is_directory(workbook() / "inside"));
    std::vector<std::string> left;
    // Lists everything in Downloads: a temporary file under any name would appear as a second
    // entry.
    for (const auto& entry : fs::directory_iterator(downloads)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"Sorvek_Grafiksel_Analiz.xlsx"}));
}

}  // namespace
}  // namespace sorvek
