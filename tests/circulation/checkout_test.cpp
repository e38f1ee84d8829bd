/*
 * Lends books to students on a fixed Friday and checks both the answer and the rows left behind.
 * Each test starts from the same small library and then breaks or repairs one rule at a time
 * through settings and SQL. A refusal must carry the sentence of the first rule that fails and
 * leave loans, books and reservations as they were. A success must add the loan, mark the book as
 * lent and close the borrower's reservation.
 */
#include "circulation/checkout.h"

#include <gtest/gtest.h>

#include "support/desk_library.h"

namespace sorvek {
namespace {

const CalendarDate kFriday = test::day(2025, 3, 7);

class CheckoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each row serves a rule: B1 and B2 are two copies under one ISBN, for the reservation
        // queue; NOISBN can have no queue; LOST, OUT and NULLS have a status that forbids lending.
        // Student 3 is archived, and student 1 already holds OUT, which uses up a quota of one.
        lib.exec(R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES
                (1, '101', 'Ada', 'Kaya', '9-A'), (2, '102', 'Ece', 'Demir', '9-A'), (3, '103', 'Can', 'Ak', '9-B');
            UPDATE Ogrenciler SET durum = 'Arsiv' WHERE ogrenci_id = 3;
            INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
                ('B1', '975', 'Çalıkuşu', 'Rafta'), ('B2', '975', 'Çalıkuşu', 'Rafta'),
                ('NOISBN', NULL, 'Sefiller', 'Rafta'), ('LOST', '976', 'Kayıp Kitap', 'Kayıp'),
                ('OUT', '977', 'Ödünçteki', 'OduncVerildi'), ('NULLS', '978', 'Durumsuz', NULL);
            INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi)
                VALUES ('OUT', 1, '2025-02-01', '2025-02-17');
        )");
    }
    // Returns the refusal sentence, or "(lent)" on success. A success really lends the book, so a
    // later call in the same test sees it as out.
    std::string refusal(std::int64_t student, std::string_view book, CalendarDate today = kFriday) {
        auto result = checkout_book(lib.db, student, book, today);
        return result ? "(lent)" : result.error();
    }
    std::int64_t loans() { return lib.integer("SELECT COUNT(*) FROM Odunc_Islemleri"); }
    test::DeskLibrary lib;
};

TEST_F(CheckoutTest, LendsWithTheDueDayOfTheSchoolCalendar) {
    // Fifteen days after Friday 7 March is Saturday 22 March; with weekends skipped the due day
    // moves to Monday 24 March.
    auto result = checkout_book(lib.db, 2, "B1", kFriday);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(to_json(*result).dump(),
              R"({"code":"checkout_complete","message":"Çalıkuşu adlı kitap Ece Demir adlı öğrenciye verildi. )"
              R"(Son teslim tarihi 24.03.2025.","dueDate":"2025-03-24","xpAwarded":0,"newBadge":null,"nextReservation":null})");
    EXPECT_EQ(lib.text("SELECT durum FROM Kitaplar WHERE kitap_id = 'B1'"), "OduncVerildi");
    EXPECT_EQ(lib.text("SELECT alis_tarihi || ' ' || son_teslim_tarihi || ' ' || uzatma_sayisi || ' ' || "
                       "COALESCE(teslim_tarihi, '-') FROM Odunc_Islemleri WHERE kitap_id = 'B1'"),
              "2025-03-07 2025-03-24 0 -");
    // With weekends counting the 15th day, Saturday 22 March, stays; a holiday moves it on.
    lib.set_setting("ceza_haftasonu_dahil", "1");
    lib.set_setting("ceza_tatiller", "22.03.2025");
    // The holiday moves the day to 23 March, a Sunday, which stays because weekends count here.
    EXPECT_EQ(checkout_book(lib.db, 2, "NOISBN", kFriday)->due_date, "2025-03-23");
}

TEST_F(CheckoutTest, RefusalsComeInTheirOrderAndChangeNothing) {
    // Every rule is broken at first; each step repairs the cause of the previous refusal.
    lib.set_setting("ceza_master_switch", "1");
    lib.set_setting("ceza_senaryo", "Ambargo");
    lib.set_setting("gunluk_kitap_limiti", "1");
    lib.exec("UPDATE Ogrenciler SET ceza_borcu = 5 WHERE ogrenci_id = 1;"
             "INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih) VALUES ('975', 2, '2025-03-01');");
    EXPECT_EQ(refusal(3, "LOST"), "Seçilen öğrenci artık aktif değil.");
    EXPECT_EQ(refusal(999, "LOST"), "Seçilen öğrenci artık aktif değil.");
    // Book numbers are matched exactly at this level; the trailing blank is not trimmed and shows
    // up in the message.
    EXPECT_EQ(refusal(1, "B1 "), "'B1 ' numaralı kitap sistemde kayıtlı değil.");
    EXPECT_EQ(refusal(1, "LOST"), "Bu kitap kayıp olarak işaretli; ödünç verilemez.");
    EXPECT_EQ(refusal(1, "OUT"), "Bu kitap şu anda başka bir okuyucuda.");
    // A NULL status is not taken as available; the sentence names it 'Bilinmiyor'.
    EXPECT_EQ(refusal(1, "NULLS"), "Kitabın 'Bilinmiyor' durumu ödünç vermeye uygun değil.");
    EXPECT_EQ(refusal(1, "B1"), "Öğrencinin ödenmemiş 5.00 TL borcu var; kitap alamaz.");
    lib.set_setting("ceza_master_switch", "1 ");  // not exactly "1": the engine is off
    EXPECT_EQ(refusal(1, "B1"), "Öğrenci aktif kitap kotasını doldurdu; önce bir kitabı iade etmelidir.");
    // Student 1 has one open loan, so a limit of two lets the check go on to the reservation.
    lib.set_setting("gunluk_kitap_limiti", "2");
    EXPECT_EQ(refusal(1, "B1"), "Bu kitap Ece Demir adına rezerve edilmiştir; başkasına verilemez.");
    // Student 2 made the reservation and passes that rule, so the holiday list is what stops the
    // loan. Its first date is readable without leading zeros; the second is not a date.
    lib.set_setting("ceza_tatiller", "1.1.2025, 99.99.2025");
    EXPECT_EQ(refusal(2, "B1"), "Geçersiz tatil tarihi: 99.99.2025");

    // What remains is the seeded data: the one loan of OUT, the three shelved books B1, B2 and
    // NOISBN, and the waiting reservation.
    EXPECT_EQ(loans(), 1);
    EXPECT_EQ(lib.integer("SELECT COUNT(*) FROM Kitaplar WHERE durum = 'Rafta'"), 3);
    EXPECT_EQ(lib.integer("SELECT COUNT(*) FROM Rezervasyonlar WHERE durum = 'Bekliyor'"), 1);
}

TEST_F(CheckoutTest, PenaltyRuleOfEachScenario) {
    // Ambargo looks at the debt and ignores the suspension; Hibrit and Mahrumiyet look at the
    // suspension, and Hibrit ignores a debt of 9. Para and the misspelt "ambargo" block nothing
    // here. A debt of 0.004 counts although it prints as 0.00. A suspension ending today no longer
    // blocks, one ending tomorrow does, and an end day in another format is treated as none.
    const struct {
        const char* scenario;
        double debt;
        const char* suspension_end;
        const char* expected;
    } cases[] = {
        {"Ambargo", 0.004, nullptr, "Öğrencinin ödenmemiş 0.00 TL borcu var; kitap alamaz."},
        {"Ambargo", 0, "2025-03-20", "(lent)"},
        {"Hibrit", 0, "2025-03-07", "(lent)"},
        {"Hibrit", 0, "2025-03-08", "Öğrencinin kitap alma mahrumiyeti devam ediyor."},
        {"Mahrumiyet", 0, "2025-03-08", "Öğrencinin kitap alma mahrumiyeti devam ediyor."},
        {"Mahrumiyet", 0, "15.03.2025", "(lent)"},
        {"Hibrit", 9, nullptr, "(lent)"},
        {"Para", 9, "2025-03-20", "(lent)"},
        {"ambargo", 9, nullptr, "(lent)"},
    };
    lib.set_setting("ceza_master_switch", "1");
    for (const auto& c : cases) {
        lib.set_setting("ceza_senaryo", c.scenario);
        auto st = lib.db.prepare("UPDATE Ogrenciler SET ceza_borcu = ?1, mahrumiyet_bitis = ?2 WHERE ogrenci_id = 2");
        st->bind(1, c.debt).bind(2, c.suspension_end ? std::optional<std::string>(c.suspension_end) : std::nullopt);
        ASSERT_TRUE(st->run());
        EXPECT_EQ(refusal(2, "B1"), c.expected) << c.scenario << " " << c.debt;
        // Undoes a loan that the case may have made; otherwise the next case would be refused
        // because B1 is out.
        lib.exec("DELETE FROM Odunc_Islemleri WHERE kitap_id = 'B1'; UPDATE Kitaplar SET durum = 'Rafta';");
    }
}

TEST_F(CheckoutTest, OnlyTheHeadOfTheQueueMayBorrowAndItsReservationIsFulfilled) {
    // Reservation 9 is the oldest but belongs to the archived student 3, while 7 and 5 share a day
    // and are inserted with the higher id first.
    lib.exec("INSERT INTO Rezervasyonlar (rez_id, isbn, ogrenci_id, tarih) VALUES "
             "(7, '975', 2, '2025-03-01'), (5, '975', 1, '2025-03-01'), (9, '975', 3, '2025-02-01');");
    // Same day: the lower id heads. The archived student's older reservation is passed over.
    EXPECT_EQ(refusal(2, "B1"), "Bu kitap Ada Kaya adına rezerve edilmiştir; başkasına verilemez.");
    EXPECT_EQ(refusal(1, "B1"), "(lent)");
    EXPECT_EQ(lib.text("SELECT durum FROM Rezervasyonlar WHERE rez_id = 5"), "Tamamlandi");
    EXPECT_EQ(lib.text("SELECT durum FROM Rezervasyonlar WHERE rez_id = 9"), "Bekliyor");
    // With reservation 5 fulfilled, student 2 heads the queue, and the other copy of the same ISBN
    // will do.
    EXPECT_EQ(refusal(2, "B2"), "(lent)");
    // The one still waiting is reservation 9 of the archived student.
    EXPECT_EQ(lib.integer("SELECT COUNT(*) FROM Rezervasyonlar WHERE durum = 'Bekliyor'"), 1);
}

TEST_F(CheckoutTest, AnOutOfRangeDueDayIsRefused) {
    // Adding the largest 64-bit number of days must end in a refusal, not in a wrapped date.
    lib.set_setting("odunc_gun_sayisi", "9223372036854775807");
    EXPECT_EQ(refusal(2, "B1"), "Teslim tarihi hesaplanamadı: tarih desteklenen aralığın dışında.");
    // Three million days are over 8,200 years, which leads past the year 9999.
    lib.set_setting("odunc_gun_sayisi", "3000000");  // a day the date type holds, but not four-digit years
    EXPECT_EQ(refusal(2, "B1"), "Teslim tarihi hesaplanamadı: tarih desteklenen aralığın dışında.");
    EXPECT_EQ(loans(), 1);
}

}  // namespace
}  // namespace sorvek
