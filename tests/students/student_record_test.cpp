/*
 * Checks how one row of the student table becomes a StudentRecord. load_student has three
 * outcomes: an error when the row cannot be read, an empty value when there is no such student,
 * and otherwise the record, whatever its status. Each test writes a row, loads it by identifier
 * and checks which outcome came back.
 */
#include "students/student_record.h"

#include "student_database.h"

namespace sorvek {
namespace {

using test::StudentRow;

class StudentRecordTest : public test::StudentDatabaseTest {};

TEST_F(StudentRecordTest, UnknownIdentifierIsAbsentNotAnError) {
    auto loaded = load_student(db, 4242);
    ASSERT_TRUE(loaded) << loaded.error();
    // The outer result succeeded; the optional inside it is what is empty.
    EXPECT_FALSE(*loaded);
}

TEST_F(StudentRecordTest, ReadsEveryColumnAndArchivedStudentsToo) {
    StudentRow row{.id = 57, .number = "1234-MEZUN-57", .unit = "Lise", .first_name = "AYŞE",
                   .last_name = "KAYA", .class_name = "MEZUN / NAKİL", .phone = "05321234567",
                   .debt = 12.5, .suspension_until = "2026-03-01", .status = "Arsiv", .xp = 150,
                   .books_read = 3, .badges = "Bronz Okur"};
    test::insert_student(db, row);
    auto loaded = load_student(db, 57);
    // Both layers are tested before the double dereference below, since a missing student is a
    // success too.
    ASSERT_TRUE(loaded && *loaded);
    const StudentRecord& r = **loaded;
    EXPECT_EQ(r.student_id, 57);
    EXPECT_EQ(r.school_number, "1234-MEZUN-57");
    EXPECT_EQ(r.school_unit, "Lise");
    EXPECT_EQ(r.first_name, "AYŞE");
    EXPECT_EQ(r.last_name, "KAYA");
    EXPECT_EQ(r.class_name, "MEZUN / NAKİL");
    EXPECT_EQ(r.guardian_phone, "05321234567");
    EXPECT_DOUBLE_EQ(r.debt, 12.5);
    EXPECT_EQ(r.suspension_until, "2026-03-01");
    EXPECT_EQ(r.status, "Arsiv");
    EXPECT_EQ(r.xp, 150);
    EXPECT_EQ(r.books_read, 3);
    EXPECT_EQ(r.badges, "Bronz Okur");
}

TEST_F(StudentRecordTest, NullColumnsReadAsTheirDefaults) {
    test::insert_student(db, {.id = 3, .class_name = std::nullopt, .phone = std::nullopt, .debt = std::nullopt,
                              .suspension_until = std::nullopt, .status = std::nullopt, .xp = std::nullopt,
                              .books_read = std::nullopt, .badges = std::nullopt});
    auto loaded = load_student(db, 3);
    ASSERT_TRUE(loaded && *loaded);
    const StudentRecord& r = **loaded;
    EXPECT_EQ(r.class_name, "");
    EXPECT_EQ(r.guardian_phone, "");
    EXPECT_EQ(r.debt, 0.0);
    EXPECT_EQ(r.suspension_until, "");
    // A NULL status reads as active, in line with the search and graduation tests, where such a
    // student is listed and graduated.
    EXPECT_EQ(r.status, "Aktif");
    EXPECT_EQ(r.xp, 0);
    EXPECT_EQ(r.books_read, 0);
    EXPECT_EQ(r.badges, "");
}

TEST_F(StudentRecordTest, AValueOfTheWrongTypeFailsWithTheReadSentence) {
    test::insert_student(db, {.id = 4});
    // SQLite stores text in a numeric column when it cannot convert it. The load must then fail
    // and not pass the value off as 0, which is what NULL gives.
    ASSERT_TRUE(db.exec("UPDATE Ogrenciler SET xp = 'çok' WHERE ogrenci_id = 4;"));
    auto loaded = load_student(db, 4);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Öğrenci bilgileri okunamadı.");
}

}  // namespace
}  // namespace sorvek
