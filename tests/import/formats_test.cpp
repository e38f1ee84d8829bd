// The same book list and class list read from every format give the same rows.
#include <gtest/gtest.h>

#include "import/shared_tables.h"

namespace sorvek::test {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "import";

const Table kSecondSheet = {{std::string("ikinci sayfa")}};

void write_format(const std::string& extension, const std::filesystem::path& path, const Table& table) {
    if (extension == "xlsx") write_xlsx(path, {table, kSecondSheet});
    else if (extension == "ods") write_ods(path, {table, kSecondSheet});
    else if (extension == "xlsb") write_xlsb(path, {table, kSecondSheet});
    else if (extension == "xls") std::filesystem::copy_file(kFixtures / path.filename(), path);
}

class EveryFormat : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryFormat, BookListReadsTheSameRows) {
    TempDir dir;
    const std::string name = "books." + GetParam();
    write_format(GetParam(), dir / name, book_table());
    auto rows = book_import::read_book_import_workbook((dir / name).string());
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(*rows, expected_books(name));
}

TEST_P(EveryFormat, ClassListReadsTheSameRows) {
    TempDir dir;
    const std::string name = "students." + GetParam();
    write_format(GetParam(), dir / name, student_table());
    auto rows = student_import::parse_student_workbook((dir / name).string());
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(*rows, expected_students(name));
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::Values("xls", "xlsx", "xlsb", "ods"),
                         [](const auto& info) { return info.param; });

// Class lists also come as CSV (book lists do not).
TEST(CsvFormat, ClassListReadsTheSameRows) {
    TempDir dir;
    write_csv(dir / "students.csv", student_table());
    auto rows = student_import::parse_student_csv((dir / "students.csv").string());
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(*rows, expected_students("students.csv"));
}

// Empty rows and columns above and left of the list do not exist for the import: the first
// data row still has row number 2, and column indexes count from the list's first column.
class OffsetFormat : public ::testing::TestWithParam<std::string> {};

TEST_P(OffsetFormat, UsedRectangleStartsAtTheFirstUsedCell) {
    TempDir dir;
    const std::string name = "kaydirilmis." + GetParam();
    if (GetParam() == "xlsx") write_xlsx(dir / name, {book_table()}, 2, 3);
    if (GetParam() == "ods") write_ods(dir / name, {book_table()}, 2, 3);
    if (GetParam() == "xlsb") write_xlsb(dir / name, {book_table()}, 2, 3);
    auto rows = book_import::read_book_import_workbook((dir / name).string());
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(*rows, expected_books(name));
}

INSTANTIATE_TEST_SUITE_P(Formats, OffsetFormat, ::testing::Values("xlsx", "xlsb", "ods"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace sorvek::test
