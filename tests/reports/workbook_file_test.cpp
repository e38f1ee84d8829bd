/*
 * Exercises saving a workbook under a chosen name so that an earlier file there survives a failed
 * save. The tests hand save_workbook_replacing a fill callback from one_cell, then judge the
 * folder from outside: the sheet is read back through the import reader, raw bytes are compared
 * and the directory is listed. A last test checks the text measuring behind the column widths.
 */
#include "reports/workbook_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "import/spreadsheet.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One sheet with one text cell.
std::function<Status(lxw_workbook*)> one_cell(std::string text) {
    // The callback owns its text, because it runs later, inside the save, when the caller's string
    // may be gone.
    return [text = std::move(text)](lxw_workbook* workbook) -> Status {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Liste");
        if (!sheet || worksheet_write_string(sheet, 0, 0, text.c_str(), nullptr) != LXW_NO_ERROR) {
            return fail("Excel satırları yazılamadı.");
        }
        return {};
    };
}

std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
    return found;
}

TEST(WorkbookFile, ReplacesTheFileOnlyAfterAGoodSave) {
    test::TempFolder folder;
    ASSERT_TRUE(save_workbook_replacing(folder.path(), "Sorvek_books.xlsx", one_cell("ilk"), "kaydedilemedi"));
    ASSERT_TRUE(save_workbook_replacing(folder.path(), "Sorvek_books.xlsx", one_cell("ikinci şğü"), "kaydedilemedi"));
    auto sheet = import::read_xlsx_first_sheet(folder / "Sorvek_books.xlsx");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rows.at(0).cells.at(0).text, "ikinci şğü");
    const std::string good = read_all(folder / "Sorvek_books.xlsx");

    // A cell the writer refuses (32,767 characters is the limit) answers fill's own sentence and
    // leaves the earlier file byte for byte, with no temporary file beside it.
    auto refused = save_workbook_replacing(folder.path(), "Sorvek_books.xlsx", one_cell(std::string(40000, 'a')),
                                           "kaydedilemedi");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Excel satırları yazılamadı.");
    EXPECT_EQ(read_all(folder / "Sorvek_books.xlsx"), good);
    EXPECT_EQ(entries(folder.path()), std::vector<fs::path>{"Sorvek_books.xlsx"});
}

TEST(WorkbookFile, AFolderThatCannotTakeTheFileAnswersTheSaveSentence) {
    test::TempFolder folder;
    auto missing = save_workbook_replacing(folder / "yok", "a.xlsx", one_cell("x"), "Excel dosyası kaydedilemedi.");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Excel dosyası kaydedilemedi.");
    EXPECT_FALSE(fs::exists(folder / "yok"));  // never created

    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directory(folder / "closed");
    // Mode 0500 lets the owner list and enter the folder but not create files in it. Mode 0700
    // comes back afterwards so that the folder can be changed again.
    chmod((folder / "closed").c_str(), 0500);
    EXPECT_FALSE(save_workbook_replacing(folder / "closed", "a.xlsx", one_cell("x"), "kaydedilemedi"));
    chmod((folder / "closed").c_str(), 0700);
    EXPECT_TRUE(entries(folder / "closed").empty());
}

TEST(WorkbookFile, WidthsCountCharactersNotBytes) {
    EXPECT_EQ(utf8_length("ŞİĞ"), 3u);
    EXPECT_EQ(utf8_length(""), 0u);
    // Each width is the longest text of its column, header included: "ZEYNEP ÖZTÜRK" has 13
    // characters in 15 bytes, and the header "Sınıf" has 5 in 7 and outdoes "9" and the empty
    // cell.
    const auto widths = fitted_column_widths({"Ad", "Sınıf"}, {{"Çağla", "9"}, {"ZEYNEP ÖZTÜRK", ""}});
    EXPECT_EQ(widths, (std::vector<double>{13, 5}));
}

}  // namespace
}  // namespace sorvek
