/*
 * Checks saving a student, where no identifier means a new row and an identifier means an edit of
 * an active one. The input is normalised first, then compared with the active students of the same
 * unit and number, then written, and the stored student is returned. The tests follow that path
 * and provoke a refusal at each stage, matching the exact sentence. After a refusal they look at
 * the table, the transaction state or both.
 */
#include "students/student_save.h"

#include "student_database.h"

namespace sorvek {
namespace {

using test::StudentRow;

constexpr const char* kDuplicate = "Aynı birim, numara ve ad-soyad ile aktif öğrenci var. Mevcut kaydı inceleyin.";

class StudentSaveTest : public test::StudentDatabaseTest {
protected:
    // Counts archived rows too, so any row left behind by a refused save shows up.
    std::int64_t count_students() { return test::query_integer(db, "SELECT COUNT(*) FROM Ogrenciler"); }
};

TEST_F(StudentSaveTest, NewStudentIsStoredNormalisedWithSchemaDefaults) {
    auto saved = save_student(db, std::nullopt, {" 1234 ", " ana sınıfı ", " ayşe  nur ", "ılgın", "5-a", " 0532 "});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_GT(saved->student_id, 0);
    EXPECT_EQ(saved->school_number, "1234");
    EXPECT_EQ(saved->school_unit, "Anaokulu");
    EXPECT_EQ(saved->first_name, "AYŞE  NUR");  // only the ends are trimmed
    EXPECT_EQ(saved->last_name, "ILGIN");
    EXPECT_EQ(saved->class_name, "5-A");
    EXPECT_EQ(saved->guardian_phone, "0532");
    // From here on the values are not part of the input; a new student gets them from the table's
    // defaults.
    EXPECT_EQ(saved->debt, 0.0);
    EXPECT_EQ(saved->suspension_until, "");
    EXPECT_EQ(saved->status, "Aktif");
    EXPECT_EQ(saved->xp, 0);
    EXPECT_EQ(saved->books_read, 0);
    EXPECT_EQ(saved->badges, "");
}

TEST_F(StudentSaveTest, EditChangesTheIdentityAndKeepsTheHistory) {
    // The history values all differ from the defaults, so an edit that replaced the row instead of
    // updating it would be noticed.
    const auto id = test::insert_student(db, {.debt = 4.5, .suspension_until = "2026-02-01", .xp = 80,
                                              .books_read = 2, .badges = "Bronz Okur"});
    auto saved = save_student(db, id, {"200", "Lise", "mehmet", "öztürk", "9-b", ""});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->student_id, id);
    EXPECT_EQ(saved->school_number, "200");
    EXPECT_EQ(saved->school_unit, "Lise");
    EXPECT_EQ(saved->first_name, "MEHMET");
    EXPECT_EQ(saved->last_name, "ÖZTÜRK");
    EXPECT_EQ(saved->class_name, "9-B");
    EXPECT_EQ(saved->debt, 4.5);
    EXPECT_EQ(saved->suspension_until, "2026-02-01");
    EXPECT_EQ(saved->xp, 80);
    EXPECT_EQ(saved->books_read, 2);
    EXPECT_EQ(saved->badges, "Bronz Okur");
}

TEST_F(StudentSaveTest, SameUnitNumberAndWordsOfTheNamesIsRefused) {
    test::insert_student(db, {.number = "100", .unit = "Genel", .first_name = "Ayşe Nur", .last_name = "Kaya"});
    // After normalising, "genel" is Genel and "kaya" is KAYA. The double space is kept in the name
    // but ignored when its words are compared, so this is the stored student again.
    auto refused = save_student(db, std::nullopt, {"100", "genel", "AYŞE  NUR", "kaya", "5-A", ""});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kDuplicate);
    EXPECT_EQ(count_students(), 1);
    // The same number is no key: other names, another unit or another number are all accepted.
    const StudentInput accepted[] = {
        {"100", "", "AYŞENUR", "KAYA", "5-A", ""},
        {"100", "Lise", "Ayşe Nur", "Kaya", "5-A", ""},
        {"101", "", "Ayşe Nur", "Kaya", "5-A", ""},
    };
    // Accepted students stay in the table, so each input is also compared with the ones saved
    // before it.
    for (const auto& input : accepted) EXPECT_TRUE(save_student(db, std::nullopt, input)) << input.school_unit;
}

TEST_F(StudentSaveTest, ArchivedAndMarkedStudentsDoNotBlockTheirNumber) {
    // Each row would leave number 100 free for a different reason or mix of reasons: the archived
    // status, the graduated class in any letter case, or a marker in the number. The third row is
    // given no status, so its class has to be enough.
    const StudentRow archived[] = {
        {.number = "100-MEZUN-1", .class_name = "MEZUN / NAKİL", .status = "Arsiv"},
        {.number = "100", .status = "Arsiv"},
        {.number = "100", .class_name = "Mezun / Nakil"},
        {.number = "SILINDI-100"},
    };
    for (const auto& row : archived) test::insert_student(db, row);
    auto saved = save_student(db, std::nullopt, {"100", "Genel", "Ali", "Yılmaz", "5-a", ""});
    EXPECT_TRUE(saved) << saved.error();
}

TEST_F(StudentSaveTest, EditingAStudentIsNotItsOwnDuplicate) {
    const auto id = test::insert_student(db, {.number = "100", .first_name = "ALİ", .last_name = "YILMAZ"});
    // The normalised unit, number and names equal those of the edited row itself. The duplicate
    // check must leave that row out, or a change of class alone would be refused.
    auto saved = save_student(db, id, {"100", "Genel", "ali", "yılmaz", "6-A", ""});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->class_name, "6-A");
}

TEST_F(StudentSaveTest, EditOfAnArchivedOrUnknownStudentChangesNothing) {
    const auto id = test::insert_student(db, {.number = "100-MEZUN-1", .class_name = "MEZUN / NAKİL", .status = "Arsiv"});
    // The first key belongs to an archived student and 999 to nobody. The explicit type is needed
    // because all elements of the braced list must have the same one.
    for (std::int64_t key : {id, std::int64_t{999}}) {
        auto refused = save_student(db, key, {"7", "", "Ali", "Veli", "5-A", ""});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Güncellenecek aktif öğrenci bulunamadı.");
    }
    EXPECT_EQ(test::query_text(db, "SELECT okul_no FROM Ogrenciler"), "100-MEZUN-1");
    EXPECT_EQ(count_students(), 1);
}

TEST_F(StudentSaveTest, InputRefusalsComeBeforeAnyWrite) {
    // Every field is wrong here, and the unit's sentence wins because the unit is checked first.
    auto refused = save_student(db, std::nullopt, {"", "Kreş", "", "", "", ""});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Okul birimi Genel, Anaokulu, İlkokul, Lise veya Ortaokul olmalıdır.");
    EXPECT_EQ(count_students(), 0);
}

TEST_F(StudentSaveTest, ABusyDatabaseIsRefusedAndNothingIsWritten) {
    auto other = hold_write_lock();
    auto refused = save_student(db, std::nullopt, {"1", "", "Ali", "Veli", "5-A", ""});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Öğrenci işlemi başlatılamadı; veritabanı kullanımda olabilir.");
    // The other connection wrote nothing, so after its ROLLBACK the count speaks only for the
    // refused save.
    ASSERT_TRUE(other.exec("ROLLBACK;"));
    EXPECT_EQ(count_students(), 0);
}

TEST_F(StudentSaveTest, AFailingInsertLeavesNoTransactionOpen) {
    // ABORT undoes the failed INSERT but leaves the surrounding transaction open, so save_student
    // has to end it before it returns.
    ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON Ogrenciler BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    auto refused = save_student(db, std::nullopt, {"1", "", "Ali", "Veli", "5-A", ""});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Öğrenci kaydı oluşturulamadı.");
    EXPECT_FALSE(db.in_transaction());
}

}  // namespace
}  // namespace sorvek

namespace sorvek {
namespace {

// Failures during or after the write, each forced by a trigger or a value of the wrong type; none
// leaves a transaction open or changes the student already there.
TEST_F(StudentSaveTest, FailuresInsideTheTransactionAnswerTheirSentence) {
    struct Case {
        const char* setup;
        // True edits student 1; false saves the same input as a new student.
        bool edit;
        const char* sentence;
    };
    // The first case stores a blob as the name of a student with the same unit and number, so the
    // duplicate check cannot read it. The two AFTER INSERT triggers let the insert succeed and
    // spoil the new row, one by deleting it and one by putting text into xp, so the failure comes
    // when it is read back.
    const Case cases[] = {
        {"UPDATE Ogrenciler SET ad = X'414C49' WHERE ogrenci_id = 1;", false, "Öğrenci kimliği okunamadı."},
        {"CREATE TRIGGER t BEFORE UPDATE ON Ogrenciler BEGIN SELECT RAISE(ABORT, 'no'); END;", true,
         "Öğrenci kaydı güncellenemedi."},
        {"CREATE TRIGGER t AFTER INSERT ON Ogrenciler BEGIN DELETE FROM Ogrenciler WHERE ogrenci_id = NEW.ogrenci_id; END;",
         false, "Kaydedilen öğrenci bulunamadı."},
        {"CREATE TRIGGER t AFTER INSERT ON Ogrenciler BEGIN UPDATE Ogrenciler SET xp = 'x' WHERE ogrenci_id = NEW.ogrenci_id; END;",
         false, "Öğrenci bilgileri okunamadı."},
        // A deferred foreign key left broken makes the COMMIT itself fail.
        {"CREATE TABLE broken (x INTEGER REFERENCES Ogrenciler(ogrenci_id) DEFERRABLE INITIALLY DEFERRED);"
         "CREATE TRIGGER t AFTER UPDATE ON Ogrenciler BEGIN INSERT INTO broken VALUES (999); END;",
         true, "Öğrenci değişiklikleri kaydedilemedi."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        // Triggers outlive a case, so the previous one is removed before the table is emptied and
        // filled again.
        ASSERT_TRUE(db.exec("DROP TRIGGER IF EXISTS t; DROP TABLE IF EXISTS broken; DELETE FROM Ogrenciler;"));
        test::insert_student(db, {.id = 1, .number = "7", .first_name = "ALİ", .last_name = "VELİ"});
        // The setup runs after student 1 is inserted; otherwise the AFTER INSERT triggers would
        // delete or spoil that student as well.
        ASSERT_TRUE(db.exec(c.setup));
        // "Veli2" differs from the stored VELİ, so the duplicate check lets the new student
        // through. It also means that an edit which was not undone would show in the surname read
        // below.
        auto refused = save_student(db, c.edit ? std::optional<std::int64_t>(1) : std::nullopt,
                                    {"7", "", "Ali", "Veli2", "5-A", ""});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.sentence);
        EXPECT_FALSE(db.in_transaction());
        EXPECT_EQ(test::query_text(db, "SELECT soyad FROM Ogrenciler WHERE ogrenci_id = 1"), "VELİ");
    }
}

}  // namespace
}  // namespace sorvek
