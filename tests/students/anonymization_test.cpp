/*
 * Checks that anonymising overwrites what identifies a student and archives the row, while debt,
 * points, badges, certificates and loans stay. The tests seed rows in the fixture's database, call
 * anonymize_student and compare the returned record, the stored columns or the exact refusal
 * sentence. Two of the refusal tests also check that the connection has no transaction left open.
 */
#include "students/anonymization.h"

#include "student_database.h"

namespace sorvek {
namespace {

class AnonymizationTest : public test::StudentDatabaseTest {};

TEST_F(AnonymizationTest, IdentityIsReplacedAndHistoryKept) {
    test::insert_student(db, {.id = 57, .number = "1234", .unit = "Lise", .first_name = "AYŞE", .last_name = "KAYA",
                              .class_name = "9-A", .phone = "05321234567", .debt = 7.25,
                              .suspension_until = "2026-04-01", .xp = 300, .books_read = 6, .badges = "Bronz Okur"});
    ASSERT_TRUE(db.exec("UPDATE Ogrenciler SET basilan_sertifikalar = 'Bronz' WHERE ogrenci_id = 57;"));
    test::insert_loan(db, 57, "K1");

    auto record = anonymize_student(db, 57);
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->student_id, 57);
    // The new number comes from the identifier 57, not from the old number 1234, so two anonymised
    // students cannot share one.
    EXPECT_EQ(record->school_number, "SILINDI-57");
    EXPECT_EQ(record->school_unit, "Genel");
    EXPECT_EQ(record->first_name, "SİLİNMİŞ");
    EXPECT_EQ(record->last_name, "ÖĞRENCİ");
    EXPECT_EQ(record->class_name, "BİLİNMİYOR");
    EXPECT_EQ(record->guardian_phone, "");
    EXPECT_EQ(record->suspension_until, "");
    EXPECT_EQ(record->status, "Arsiv");
    EXPECT_EQ(record->debt, 7.25);
    EXPECT_EQ(record->xp, 300);
    EXPECT_EQ(record->books_read, 6);
    EXPECT_EQ(record->badges, "Bronz Okur");
    EXPECT_EQ(test::query_text(db, "SELECT basilan_sertifikalar FROM Ogrenciler WHERE ogrenci_id = 57"), "Bronz");
    // The record shows "" for a NULL date, so only the raw column tells that NULL was stored.
    EXPECT_EQ(test::query_text(db, "SELECT mahrumiyet_bitis FROM Ogrenciler WHERE ogrenci_id = 57"), "<NULL>");
    EXPECT_EQ(test::query_integer(db, "SELECT COUNT(*) FROM Odunc_Islemleri WHERE ogrenci_id = 57"), 1);
}

TEST_F(AnonymizationTest, OnlyAnActiveStudentCanBeAnonymised) {
    test::insert_student(db, {.id = 5, .number = "5-MEZUN-5", .status = "Arsiv"});
    // Student 5 exists but is archived and 6 has no row; both get the same sentence.
    for (std::int64_t id : {5, 6}) {
        auto refused = anonymize_student(db, id);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Anonimleştirilecek aktif öğrenci bulunamadı.");
    }
    EXPECT_EQ(test::query_text(db, "SELECT okul_no || ad FROM Ogrenciler WHERE ogrenci_id = 5"), "5-MEZUN-5ALİ");
    EXPECT_FALSE(db.in_transaction());
}

TEST_F(AnonymizationTest, AFailingCommitChangesNothing) {
    test::insert_student(db, {.id = 5, .number = "77"});
    // The trigger adds a reference to student 999, who does not exist. The key is deferred, so the
    // UPDATE passes and only the COMMIT fails.
    ASSERT_TRUE(db.exec(
        "CREATE TABLE broken (x INTEGER REFERENCES Ogrenciler(ogrenci_id) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE TRIGGER t AFTER UPDATE ON Ogrenciler BEGIN INSERT INTO broken VALUES (999); END;"));
    auto refused = anonymize_student(db, 5);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Anonimleştirme değişiklikleri kaydedilemedi.");
    // SQLite keeps a transaction open when a deferred key stops its COMMIT, so anonymize_student
    // has to roll back itself.
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(test::query_text(db, "SELECT okul_no || ad || durum FROM Ogrenciler WHERE ogrenci_id = 5"), "77ALİAktif");
}

TEST_F(AnonymizationTest, ABusyDatabaseIsRefused) {
    test::insert_student(db, {.id = 5});
    auto other = hold_write_lock();
    auto refused = anonymize_student(db, 5);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Anonimleştirme işlemi başlatılamadı.");
}

}  // namespace
}  // namespace sorvek
