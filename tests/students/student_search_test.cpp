/*
 * Checks which students a typed query finds and in what order they are listed. The query is split
 * into tokens, each of which must occur in one of the student's fields after folding; students who
 * are archived or marked as such are left out, and the rest are sorted by class and name. Most
 * tests seed a few rows and compare the list of school numbers, which covers both selection and
 * order.
 */
#include "students/student_search.h"

#include "student_database.h"

namespace sorvek {
namespace {

using test::StudentRow;

class StudentSearchTest : public test::StudentDatabaseTest {
protected:
    std::vector<std::string> found_numbers(std::string_view query) {
        auto found = search_students(db, query);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed search is
        // reported here and yields an empty list.
        EXPECT_TRUE(found) << found.error();
        std::vector<std::string> numbers;
        if (found)
            for (const auto& r : *found) numbers.push_back(r.school_number);
        return numbers;
    }
};

using Numbers = std::vector<std::string>;

TEST_F(StudentSearchTest, FoldsEveryIAndKeepsOtherAccents) {
    test::insert_student(db, {.number = "1", .first_name = "ISIL", .last_name = "A"});
    test::insert_student(db, {.number = "2", .first_name = "IŞIK", .last_name = "B"});
    // All four forms of the letter i are treated as one. Other accents still count, so "isik" does
    // not find IŞIK but "ışık" does.
    for (const char* query : {"ISIL", "ısıl", "İSİL", "isil"}) EXPECT_EQ(found_numbers(query), Numbers{"1"}) << query;
    EXPECT_EQ(found_numbers("isik"), Numbers{});
    EXPECT_EQ(found_numbers("ışık"), Numbers{"2"});
}

TEST_F(StudentSearchTest, EveryTokenMustOccurSomewhereInTheJoinedFields) {
    test::insert_student(db, {.number = "1", .first_name = "ALİ", .last_name = "DEMİR", .class_name = "5A"});
    test::insert_student(db, {.number = "2", .first_name = "AYŞE", .last_name = "KALINALİ", .class_name = "5A"});
    test::insert_student(db, {.number = "3", .first_name = "ALİ", .last_name = "KURT", .class_name = "6B"});
    test::insert_student(db, {.number = "4", .first_name = "ALİ", .last_name = "SARI", .class_name = "5-A"});
    // Student 2 matches because "ali" may stand inside a word, here KALINALİ. Student 3 is in
    // another class, and student 4 is left out because "5a" does not occur in "5-A".
    EXPECT_EQ(found_numbers("5a ali"), (Numbers{"1", "2"}));
    // A no-break space separates tokens like an ordinary one.
    EXPECT_EQ(found_numbers("  5A\u00a0  ALİ "), (Numbers{"1", "2"}));
    EXPECT_EQ(found_numbers("ali demir"), Numbers{"1"});
    EXPECT_EQ(found_numbers("ali 5a"), (Numbers{"1", "2"}));
    EXPECT_EQ(found_numbers("alidemir"), Numbers{});  // tokens do not span fields
    EXPECT_EQ(found_numbers("genel 3"), Numbers{"3"});  // the unit and number are searched too
}

TEST_F(StudentSearchTest, OnlyActiveUnmarkedStudentsAreListed) {
    // Any one sign is enough to hide a student: the status, a graduated class, or a marker in the
    // number, in any letter case. A missing status counts as active.
    const StudentRow rows[] = {
        {.number = "1"},
        {.number = "2", .status = std::nullopt},
        {.number = "3", .status = "Arsiv"},
        {.number = "4-MEZUN-4", .class_name = "MEZUN / NAKİL", .status = "Arsiv"},
        {.number = "5", .class_name = "mezun"},
        {.number = "6-mezun-6"},
        {.number = "silindi-7"},
        {.number = "8SILINDI-8"},  // marked only at the start
    };
    for (const auto& row : rows) test::insert_student(db, row);
    EXPECT_EQ(found_numbers(""), (Numbers{"1", "2", "8SILINDI-8"}));
    // A query of blanks has no tokens, so it lists everyone who is active, like an empty one.
    EXPECT_EQ(found_numbers(" \t"), (Numbers{"1", "2", "8SILINDI-8"}));
}

TEST_F(StudentSearchTest, OrdersByClassNumberThenClassThenNames) {
    test::insert_student(db, {.number = "h", .first_name = "A", .class_name = "Hazırlık"});
    test::insert_student(db, {.number = "11b", .first_name = "A", .class_name = "11-B"});
    test::insert_student(db, {.number = "10a-z", .first_name = "Z", .class_name = "10-A"});
    test::insert_student(db, {.number = "10a-b", .first_name = "B", .class_name = "10-a"});
    test::insert_student(db, {.number = "9a", .first_name = "A", .class_name = "9-A"});
    test::insert_student(db, {.number = "none", .first_name = "A", .class_name = std::nullopt});
    // Classes sort by their number, so 9 comes before 10, which plain text order would reverse.
    // "10-a" and "10-A" rank as the same class, so the names decide, B before Z. Classes without a
    // number come last, the empty one first.
    EXPECT_EQ(found_numbers(""), (Numbers{"9a", "10a-b", "10a-z", "11b", "none", "h"}));
}

TEST_F(StudentSearchTest, AnUnreadableRowFailsTheWholeSearch) {
    test::insert_student(db, {.number = "1"});
    // One unreadable row must give an error, not a list that silently lacks a student.
    ASSERT_TRUE(db.exec("UPDATE Ogrenciler SET okunan_kitap_sayisi = 'x';"));
    auto found = search_students(db, "");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "Bir öğrenci kaydı okunamadı.");
}

}  // namespace
}  // namespace sorvek
