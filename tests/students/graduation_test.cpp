/*
 * Checks how a class, or the whole school when no class is given, is moved to the archive in one
 * transaction. Students with an open loan are counted as targets but left as they are, so the
 * target count is the sum of graduated and skipped. Each test seeds students and loans, calls
 * graduate_students, then compares the counts or the refusal sentence. Most then read the table
 * again to see which rows really changed.
 */
#include "students/graduation.h"

#include "student_database.h"

namespace sorvek {
namespace {

class GraduationTest : public test::StudentDatabaseTest {
protected:
    std::string number_of(std::int64_t id) {
        return test::query_text(db, "SELECT okul_no FROM Ogrenciler WHERE ogrenci_id = " + std::to_string(id));
    }
    // Counts only rows whose status is literally 'Aktif'. A student with a NULL status also
    // graduates but is not counted here, so a test with such a row needs graduated_count as well.
    std::int64_t active_count() {
        return test::query_integer(db, "SELECT COUNT(*) FROM Ogrenciler WHERE durum = 'Aktif'");
    }
};

TEST_F(GraduationTest, AClassOfThreeWithOneOpenLoanKeepsThatStudent) {
    const auto a = test::insert_student(db, {.id = 57, .number = "1234", .class_name = "9-A"});
    const auto b = test::insert_student(db, {.number = "1235", .class_name = "9-a"});
    // Spaces around the class and its letter case do not matter: "9-A", "9-a" and " 9-a " are all
    // taken for the target "9-a", while "9-B" is not.
    const auto c = test::insert_student(db, {.number = "1236", .class_name = " 9-a "});
    const auto other = test::insert_student(db, {.number = "2000", .class_name = "9-B"});
    test::insert_loan(db, b, "K1");
    test::insert_loan(db, a, "K2", "2026-01-10");  // returned: no protection

    auto result = graduate_students(db, std::string("9-a"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->target_count, 3u);
    EXPECT_EQ(result->graduated_count, 2u);
    EXPECT_EQ(result->skipped_active_loan_count, 1u);
    EXPECT_EQ(result->message, "Mezuniyet tamamlandı. 2 öğrenci arşivlendi, 1 öğrenci aktif ödünç nedeniyle korundu.");

    // The archived number is the old number, the marker and the identifier: 1234 and 57 give
    // 1234-MEZUN-57.
    EXPECT_EQ(number_of(a), "1234-MEZUN-57");
    EXPECT_EQ(test::query_text(db, "SELECT sinif || '|' || durum FROM Ogrenciler WHERE ogrenci_id = 57"),
              "MEZUN / NAKİL|Arsiv");
    EXPECT_EQ(number_of(c), "1236-MEZUN-" + std::to_string(c));
    // The skipped student keeps even the lower-case spelling "9-a"; nothing in the row is tidied
    // up on the way.
    EXPECT_EQ(test::query_text(db, "SELECT okul_no || '|' || sinif || '|' || durum FROM Ogrenciler WHERE ogrenci_id = " +
                                       std::to_string(b)),
              "1235|9-a|Aktif");
    EXPECT_EQ(number_of(other), "2000");
}

TEST_F(GraduationTest, WholeSchoolTakesEveryActiveStudentOnly) {
    test::insert_student(db, {.number = "1", .class_name = "5-A"});
    // A missing status counts as active and a missing class is no obstacle when the whole school
    // graduates.
    test::insert_student(db, {.number = "2", .class_name = std::nullopt, .status = std::nullopt});
    test::insert_student(db, {.number = "SILINDI-3", .status = "Arsiv"});
    auto result = graduate_students(db, std::nullopt);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->target_count, 2u);
    EXPECT_EQ(result->graduated_count, 2u);
    EXPECT_EQ(active_count(), 0);
    // No identifiers are given, so in the new database the third insert becomes student 3.
    EXPECT_EQ(number_of(3), "SILINDI-3");
}

TEST_F(GraduationTest, EveryStudentHoldingABookIsNoError) {
    const auto a = test::insert_student(db, {.class_name = "7-C"});
    test::insert_loan(db, a, "K1");
    auto result = graduate_students(db, std::string("7-c"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->target_count, 1u);
    EXPECT_EQ(result->graduated_count, 0u);
    EXPECT_EQ(result->skipped_active_loan_count, 1u);
    EXPECT_EQ(result->message, "Mezuniyet tamamlandı. 0 öğrenci arşivlendi, 1 öğrenci aktif ödünç nedeniyle korundu.");
}

TEST_F(GraduationTest, RefusalsNameTheUpperCasedClassAndWriteNothing) {
    test::insert_student(db, {.class_name = "5-A"});
    // The class İ-1 exists but holds only an archived student, so it must be refused like a class
    // without students.
    test::insert_student(db, {.number = "9", .class_name = "İ-1", .status = "Arsiv"});
    struct Case {
        std::optional<std::string> target;
        std::string sentence;
    };
    // The typed "i-1" comes back as "İ-1", with the Turkish capital. A blank target is refused and
    // must not be read as no target, which would graduate the whole school.
    const Case cases[] = {
        {"i-1", "İ-1 sınıfında aktif öğrenci bulunamadı."},
        {" \t", "Mezun edilecek sınıfı tam etiketiyle yazın."},
    };
    for (const Case& c : cases) {
        auto result = graduate_students(db, c.target);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.sentence);
    }
    EXPECT_EQ(active_count(), 1);
    ASSERT_TRUE(db.exec("UPDATE Ogrenciler SET durum = 'Arsiv';"));
    auto none = graduate_students(db, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Mezun edilecek aktif öğrenci bulunamadı.");
}

TEST_F(GraduationTest, AFailingUpdateRollsEveryStudentBack) {
    test::insert_student(db, {.number = "1"});
    test::insert_student(db, {.number = "2"});
    const auto third = test::insert_student(db, {.number = "3"});
    // Only the update of the third student fails. ABORT undoes that one statement and leaves the
    // transaction open, so any students updated before it stay archived unless graduate_students
    // rolls back.
    ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE UPDATE ON Ogrenciler WHEN OLD.ogrenci_id = " +
                        std::to_string(third) + " BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    auto result = graduate_students(db, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Bir öğrenci mezun edilemedi.");
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(active_count(), 3);
    EXPECT_EQ(number_of(1), "1");
}

TEST_F(GraduationTest, AFailingCommitLeavesEveryStudentActive) {
    test::insert_student(db, {.number = "1"});
    test::insert_student(db, {.number = "2"});
    // Each update leaves a reference to the absent student 999. Being deferred, it is checked at
    // COMMIT, after both updates have succeeded.
    ASSERT_TRUE(db.exec(
        "CREATE TABLE broken (x INTEGER REFERENCES Ogrenciler(ogrenci_id) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE TRIGGER t AFTER UPDATE ON Ogrenciler BEGIN INSERT INTO broken VALUES (999); END;"));
    auto result = graduate_students(db, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Mezuniyet değişiklikleri kaydedilemedi.");
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(active_count(), 2);
}

TEST_F(GraduationTest, ABusyDatabaseIsRefused) {
    // The student is inserted before the lock is taken, because this insert needs the write lock
    // too.
    test::insert_student(db, {});
    auto other = hold_write_lock();
    auto result = graduate_students(db, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Mezuniyet işlemi başlatılamadı; veritabanı kullanımda olabilir.");
}

}  // namespace
}  // namespace sorvek
