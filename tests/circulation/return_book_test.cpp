/*
 * Checks what taking a book back does: it closes the loan, shelves the copy, applies any late
 * penalty, and awards points and badges, all or nothing. The fixture lends one book that is three
 * calendar days late on kMonday; take_back() returns it, while student_row() and discipline_rows()
 * flatten the stored effects into strings for comparison. Tests choose their behaviour through
 * settings, which are read at the time of the return. The last test covers the badge rules
 * directly, without a database.
 */
#include "circulation/return_book.h"

#include <limits>

#include <gtest/gtest.h>

#include "circulation/badges.h"
#include "support/desk_library.h"

namespace sorvek {
namespace {

// Three calendar days after the due Friday, but only one weekday, so the weekend setting changes
// the number of late days.
const CalendarDate kMonday = test::day(2025, 3, 10);

// Book B1 lent to Ada Kaya on Friday 2025-02-21, due Friday 2025-03-07.
class ReturnTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The other books stand for special cases: B2 is on the shelf, LOST is marked lost, GHOST
        // looks lent but has no loan, and ODD has a status that returns do not accept.
        lib.exec(R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad) VALUES
                (1, '101', 'Ada', 'Kaya'), (2, '102', 'Ece', 'Demir');
            INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
                ('B1', '975', 'Çalıkuşu', 'OduncVerildi'), ('B2', '976', 'Sefiller', 'Rafta'),
                ('LOST', NULL, 'Kayıp Kitap', 'Kayıp'), ('GHOST', '977', 'Hayalet', 'OduncVerildi'),
                ('ODD', '978', 'Ciltte', 'Ciltte');
            INSERT INTO Odunc_Islemleri (islem_id, kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi)
                VALUES (10, 'B1', 1, '2025-02-21', '2025-03-07');
        )");
    }
    Result<CirculationResult> take_back(std::string_view book = "B1", CalendarDate today = kMonday) {
        return return_book(lib.db, book, today);
    }
    // In SQLite, || gives NULL as soon as one operand is NULL, so the debt and the suspension end
    // are replaced first. The badge column is not, so it must hold text by the time this is
    // called.
    std::string student_row() {
        return *lib.text("SELECT printf('%.2f', COALESCE(ceza_borcu, 0)) || '|' || COALESCE(mahrumiyet_bitis, '-') || '|' || "
                         "xp || '|' || okunan_kitap_sayisi || '|' || rozetler FROM Ogrenciler WHERE ogrenci_id = 1");
    }
    // Rows come in insertion order, with fields separated by | and each row closed by ;. The last
    // field is the fine in money, the one before it the points.
    std::string discipline_rows() {
        auto st = lib.db.prepare("SELECT ogrenci_id, islem_tarihi, islem_tipi, aciklama, xp_degeri, printf('%.2f', tl_degeri) "
                                 "FROM DisiplinKayitlari ORDER BY id");
        std::string out;
        while (st->step().value_or(false)) {
            out += std::to_string(*st->int64(0)) + "|" + *st->text(1) + "|" + *st->text(2) + "|" + *st->text(3) + "|" +
                   std::to_string(*st->int64(4)) + "|" + *st->text(5) + ";";
        }
        return out;
    }
    test::DeskLibrary lib;
};

TEST_F(ReturnTest, ClosesTheLoanShelvesTheBookAndRewardsTheFirstReturn) {
    // Ece waits for the same ISBN. The return only names her as next; the reservation itself stays
    // waiting, as checked below.
    lib.exec("INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih) VALUES ('975', 2, '2025-03-01');");
    auto result = take_back();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(to_json(*result).dump(),
              R"({"code":"return_complete","message":"Çalıkuşu adlı kitap başarıyla iade alındı. 50 deneyim puanı kazanıldı. )"
              R"(Sıradaki rezervasyon: Ece Demir.","dueDate":null,"xpAwarded":50,"newBadge":null,"nextReservation":"Ece Demir"})");
    EXPECT_EQ(lib.text("SELECT teslim_tarihi || '|' || oyunlastirma_sezonu FROM Odunc_Islemleri WHERE islem_id = 10"),
              "2025-03-10|1");
    EXPECT_EQ(lib.text("SELECT durum FROM Kitaplar WHERE kitap_id = 'B1'"), "Rafta");
    // One book read earns the default 50 points but no badge, since the lowest badge needs three.
    EXPECT_EQ(student_row(), "0.00|-|50|1|");
    EXPECT_EQ(lib.text("SELECT durum FROM Rezervasyonlar"), "Bekliyor");
    EXPECT_EQ(discipline_rows(), "");  // the penalty engine is off by default
}

TEST_F(ReturnTest, LateReturnUnderEachScenario) {
    // Each row pairs the penalty settings with the student's state before and after the same
    // Monday return. Late days beyond the tolerance are charged: with weekends counted and a
    // tolerance of 1, 3 - 1 = 2 days at 1.0 make 2.00. Para and Ambargo add a fine only,
    // Mahrumiyet a suspension only, and Hibrit both.
    const struct {
        const char* scenario;
        const char* weekends;
        const char* tolerance;
        const char* daily;
        // A suspension still running is extended from its own end: three late days turn 2025-03-12
        // into 2025-03-15. Without one it counts from the day of return, so one day on 2025-03-10
        // ends on 2025-03-11.
        const char* running_suspension;  // the student's stored end before the return
        const char* student;             // debt|suspension end|xp|books|badges after it
        // A suspension without a fine is still recorded, with 0.00 as its money value.
        const char* discipline;
    } cases[] = {
        // Friday to Monday: 1 late day with weekends skipped, 3 when they count.
        {"Para", "0", "0", "1.0", nullptr, "1.00|-|50|1|",
         "1|2025-03-10 00:00:00|Otomatik Ceza|Geciken Kitap İadesi (1 Gün)|0|1.00;"},
        {"Para", "1", "0", "2.5", nullptr, "7.50|-|50|1|",
         "1|2025-03-10 00:00:00|Otomatik Ceza|Geciken Kitap İadesi (3 Gün)|0|7.50;"},
        {"Ambargo", "1", "1", "1.0", nullptr, "2.00|-|50|1|",
         "1|2025-03-10 00:00:00|Otomatik Ceza|Geciken Kitap İadesi (2 Gün)|0|2.00;"},
        {"Hibrit", "1", "0", "1.0", "2025-03-10", "3.00|2025-03-13|50|1|",
         "1|2025-03-10 00:00:00|Otomatik Ceza|Geciken Kitap İadesi (3 Gün) + 3 Gün Uzaklaştırma|0|3.00;"},
        {"Mahrumiyet", "1", "0", "1.0", "2025-03-12", "0.00|2025-03-15|50|1|",
         "1|2025-03-10 00:00:00|Otomatik Ceza|Geciken Kitap İadesi (3 Gün) + 3 Gün Uzaklaştırma|0|0.00;"},
        {"Mahrumiyet", "1", "2", "1.0", "", "0.00|2025-03-11|50|1|",
         "1|2025-03-10 00:00:00|Otomatik Ceza|Geciken Kitap İadesi (1 Gün) + 1 Gün Uzaklaştırma|0|0.00;"},
        // Late days equal to the tolerance, a scenario outside the table, a free late day: nothing.
        {"Para", "1", "3", "1.0", nullptr, "0.00|-|50|1|", ""},
        {"para", "1", "0", "1.0", nullptr, "0.00|-|50|1|", ""},
        {"Para", "1", "0", "0", nullptr, "0.00|-|50|1|", ""},
        // Unreadable fines count as 1.0 a day, negative tolerances as none.
        {"Para", "0", "-4", "2,5", nullptr, "1.00|-|50|1|",
         "1|2025-03-10 00:00:00|Otomatik Ceza|Geciken Kitap İadesi (1 Gün)|0|1.00;"},
        {"Para", "0", "x", "inf", nullptr, "1.00|-|50|1|",
         "1|2025-03-10 00:00:00|Otomatik Ceza|Geciken Kitap İadesi (1 Gün)|0|1.00;"},
    };
    for (const auto& c : cases) {
        // The same loan is reopened for each row. Clearing its return date also lets the book earn
        // its 50 points again, and resetting the book count keeps the student below the first
        // badge.
        lib.exec("DELETE FROM DisiplinKayitlari; UPDATE Odunc_Islemleri SET teslim_tarihi = NULL;"
                 "UPDATE Kitaplar SET durum = 'OduncVerildi' WHERE kitap_id = 'B1';"
                 "UPDATE Ogrenciler SET ceza_borcu = 0, xp = 0, okunan_kitap_sayisi = 0;");
        lib.set_setting("ceza_master_switch", "1");
        lib.set_setting("ceza_senaryo", c.scenario);
        lib.set_setting("ceza_haftasonu_dahil", c.weekends);
        lib.set_setting("ceza_tolerans_gun", c.tolerance);
        lib.set_setting("ceza_gunluk_bedel", c.daily);
        // Binding the value lets nullptr become a real NULL instead of text.
        auto st = lib.db.prepare("UPDATE Ogrenciler SET mahrumiyet_bitis = ?1 WHERE ogrenci_id = 1");
        st->bind(1, c.running_suspension ? std::optional<std::string>(c.running_suspension) : std::nullopt);
        ASSERT_TRUE(st->run());
        auto result = take_back();
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->code, "return_complete");
        EXPECT_EQ(student_row(), c.student) << c.scenario << " tolerance " << c.tolerance;
        EXPECT_EQ(discipline_rows(), c.discipline) << c.scenario << " tolerance " << c.tolerance;
    }
}

TEST_F(ReturnTest, PenaltyEngineOffLooksAtNoDueDay) {
    // The switch is compared without trimming, so " 1" leaves the engine off. The broken holiday
    // and due day below would each fail the return if it were on.
    lib.set_setting("ceza_master_switch", " 1");
    lib.set_setting("ceza_tatiller", "bozuk");
    lib.exec("UPDATE Odunc_Islemleri SET son_teslim_tarihi = 'dün' WHERE islem_id = 10");
    ASSERT_TRUE(take_back());
    EXPECT_EQ(discipline_rows(), "");
    EXPECT_EQ(student_row(), "0.00|-|50|1|");
}

TEST_F(ReturnTest, ReturnedOnTheDueDayIsNotLate) {
    lib.set_setting("ceza_master_switch", "1");
    // The due day itself still belongs to the loan; lateness starts the day after.
    ASSERT_TRUE(take_back("B1", test::day(2025, 3, 7)));
    EXPECT_EQ(discipline_rows(), "");
}

TEST_F(ReturnTest, FailuresLeaveEverythingAsItWas) {
    lib.set_setting("ceza_master_switch", "1");
    lib.set_setting("ceza_senaryo", "Hibrit");
    // The rows fail at different depths: some before anything is written, the last two after
    // earlier writes in the same transaction. For the points, the stored value is 7 below the
    // 64-bit maximum, so adding 50 overflows.
    const struct {
        const char* setup;
        // The barcode is not trimmed by return_book, which is why " B1" is unknown and is quoted
        // with its space.
        const char* book;
        const char* sentence;
    } cases[] = {
        {"", "B2", "Bu kitap zaten rafta görünüyor; iade alınamaz."},
        {"", "ODD", "Kitabın 'Ciltte' durumu iadeye uygun değil."},
        {"", "GHOST", "Kitap ödünçte görünüyor ancak aktif ödünç kaydı bulunamadı."},
        {"", " B1", "' B1' numaralı kitap sistemde kayıtlı değil."},
        {"UPDATE Odunc_Islemleri SET son_teslim_tarihi = '07.03.2025'", "B1", "Ödünç kaydındaki tarih geçersiz."},
        {"UPDATE SistemAyarlari SET ayar_degeri = '30.02.2025' WHERE ayar_adi = 'ceza_tatiller'", "B1",
         "Geçersiz tatil tarihi: 30.02.2025"},
        // The fine is written first; a suspension past the last storable day undoes it.
        {"UPDATE Ogrenciler SET mahrumiyet_bitis = '9999-12-31'", "B1",
         "Mahrumiyet süresi hesaplanamadı: tarih desteklenen aralığın dışında."},
        // Points that would overflow are refused after the penalty, loan and shelf were written.
        {"UPDATE Ogrenciler SET xp = 9223372036854775800", "B1", "Oyunlaştırma sonucu kaydedilemedi."},
    };
    for (const auto& c : cases) {
        // Puts back what an earlier row's setup changed. The loan, the shelf and the debt are not
        // reset, because each failed return must have left them alone.
        lib.exec("UPDATE Odunc_Islemleri SET son_teslim_tarihi = '2025-03-07';"
                 "UPDATE Ogrenciler SET mahrumiyet_bitis = NULL, xp = 0;"
                 "UPDATE SistemAyarlari SET ayar_degeri = '' WHERE ayar_adi = 'ceza_tatiller';");
        if (*c.setup) lib.exec(c.setup);
        auto result = take_back(c.book);
        ASSERT_FALSE(result) << c.book;
        EXPECT_EQ(result.error(), c.sentence);
        // These checks look at B1 and its borrower even when the row returns another book, so a
        // stray write would show as well.
        EXPECT_EQ(lib.text("SELECT COALESCE(teslim_tarihi, 'open') FROM Odunc_Islemleri WHERE islem_id = 10"), "open");
        EXPECT_EQ(lib.text("SELECT durum FROM Kitaplar WHERE kitap_id = 'B1'"), "OduncVerildi");
        EXPECT_EQ(lib.real("SELECT COALESCE(ceza_borcu, 0) FROM Ogrenciler WHERE ogrenci_id = 1"), 0.0);
        EXPECT_EQ(discipline_rows(), "");
    }
}

TEST_F(ReturnTest, ALostBookThatTurnsUpGoesBackOnTheShelf) {
    // The engine is on to show that a found book brings neither penalty nor points: LOST has no
    // loan, so there is no borrower to charge or reward.
    lib.set_setting("ceza_master_switch", "1");
    auto result = take_back("LOST");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(to_json(*result).dump(),
              R"({"code":"lost_book_found","message":"Kayıp Kitap bulundu ve yeniden rafa alındı.","dueDate":null,)"
              R"("xpAwarded":0,"newBadge":null,"nextReservation":null})");
    EXPECT_EQ(lib.text("SELECT durum FROM Kitaplar WHERE kitap_id = 'LOST'"), "Rafta");
    EXPECT_EQ(student_row(), "0.00|-|0|0|");
}

TEST_F(ReturnTest, PointsOnlyOnTheFirstReturnOfTheBookInTheSeason) {
    // Adds a new loan instead of reopening the old one, so the earlier return stays on record. The
    // due day in June keeps these returns on time.
    auto lend_again = [&](const char* issued) {
        lib.exec(std::string("UPDATE Kitaplar SET durum = 'OduncVerildi' WHERE kitap_id = 'B1';"
                             "INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi) VALUES ('B1', 1, '") +
                 issued + "', '2025-06-01');");
    };
    ASSERT_EQ(take_back()->xp_awarded, 50);
    lend_again("2025-03-11");
    // The book was already returned in this season, so neither the points nor the number of books
    // read goes up.
    auto second = take_back("B1", test::day(2025, 3, 20));
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->xp_awarded, 0);
    EXPECT_EQ(second->message, "Çalıkuşu adlı kitap başarıyla iade alındı.");
    EXPECT_EQ(student_row(), "0.00|-|50|1|");

    // A new season makes the same book count again, so the total rises to 2. With the points set
    // to 0, the message leaves out the sentence about points.
    lib.set_setting("oyunlastirma_sezonu", "2");
    lib.set_setting("okuma_xp_puani", "0");
    lend_again("2025-03-21");
    auto next_season = take_back("B1", test::day(2025, 3, 25));
    EXPECT_EQ(next_season->xp_awarded, 0);
    EXPECT_EQ(next_season->message, "Çalıkuşu adlı kitap başarıyla iade alındı.");
    EXPECT_EQ(student_row(), "0.00|-|50|2|");
    EXPECT_EQ(lib.integer("SELECT oyunlastirma_sezonu FROM Odunc_Islemleri ORDER BY islem_id DESC LIMIT 1"), 2);

    lib.set_setting("oyunlastirma_sezonu", "0");  // below 1 counts as season 1, where B1 was read already
    lib.set_setting("okuma_xp_puani", "-5");
    lend_again("2025-03-26");
    EXPECT_EQ(take_back("B1", test::day(2025, 3, 27))->xp_awarded, 0);
    // The unchanged count of 2 shows that the book was not counted again; zero points alone would
    // not, as the points setting is negative.
    EXPECT_EQ(student_row(), "0.00|-|50|2|");
}

TEST_F(ReturnTest, AThirdBookReadEarnsBronze) {
    // The return raises the count from 2 to 3, which is the bronze threshold. The NULL badge list
    // is read as no badges, so the new one becomes the whole list.
    lib.exec("UPDATE Ogrenciler SET okunan_kitap_sayisi = 2, xp = 100, rozetler = NULL WHERE ogrenci_id = 1");
    auto result = take_back();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->new_badge, "Bronz Okur");
    EXPECT_EQ(result->message, "Çalıkuşu adlı kitap başarıyla iade alındı. 50 deneyim puanı kazanıldı. Yeni rozet: Bronz Okur.");
    EXPECT_EQ(student_row(), "0.00|-|150|3|Bronz Okur");
}

TEST(BadgeRule, HighestLevelReachedAndNotHeld) {
    const BadgeThresholds standard;  // 3/10/25/50
    // The rule picks the highest level that is reached and not yet held: 60 books with no badges
    // give Elmas directly, skipping the lower ones. Holding a higher badge does not block a lower
    // one, so 31 books with Elmas held still give Altın.
    const struct {
        std::int64_t books;
        const char* badges;
        // A threshold of 0 or below switches its level off: with Gümüş at 0, a student with 12
        // books who holds Bronz gets nothing.
        BadgeThresholds thresholds;
        std::optional<std::string> badge;
    } cases[] = {
        {3, "", standard, "Bronz Okur"},
        {2, "", standard, std::nullopt},
        {31, "Elmas Okur", standard, "Altın Okur"},
        {60, "", standard, "Elmas Okur"},
        {60, "Bronz Okur, Gümüş Okur, Altın Okur, Elmas Okur", standard, std::nullopt},
        {12, "Bronz Okur", standard, "Gümüş Okur"},
        {12, "Bronz Okur", BadgeThresholds{3, 0, 25, 50}, std::nullopt},
        {5, "", BadgeThresholds{-1, 10, 25, 50}, std::nullopt},
        {12, "bronz okur", standard, "Gümüş Okur"},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_new_badge(c.books, c.badges, c.thresholds), c.badge) << c.books << c.badges;

    EXPECT_EQ(append_badge("", "Bronz Okur"), "Bronz Okur");
    EXPECT_EQ(append_badge("Bronz Okur", "Gümüş Okur"), "Bronz Okur, Gümüş Okur");
    // Only the front of the stored list is stripped of blanks and commas. The trailing ",, "
    // stays, and ", Gümüş Okur" is added after it.
    EXPECT_EQ(append_badge(" ,Bronz Okur,, ", "Gümüş Okur"), "Bronz Okur,, , Gümüş Okur");
}

}  // namespace
}  // namespace sorvek
