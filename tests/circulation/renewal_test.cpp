/*
 * Checks how renewing a loan moves its due day and what stops it. The fixture holds an open loan,
 * an overdue one and a returned one for the same student; outcome() reduces a renewal to its new
 * due day or its refusal. Several tests renew the same loan repeatedly, so the renewal count and
 * due day stored by one call are the starting point of the next.
 */
#include "circulation/renewal.h"

#include <gtest/gtest.h>

#include "support/desk_library.h"

namespace sorvek {
namespace {

class RenewalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loan 10 is due on 2025-03-10, loan 11 has been overdue since January, and loan 12
        // already has a return date. B2 has no ISBN, so no reservation can be matched to it.
        lib.exec(R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad) VALUES
                (1, '101', 'Ada', 'Kaya'), (2, '102', 'Ece', 'Demir'), (3, '103', 'Can', 'Ak');
            INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
                ('B1', '975', 'Çalıkuşu', 'OduncVerildi'), ('B2', NULL, 'Sefiller', 'OduncVerildi'),
                ('B3', '977', 'Eski', 'Rafta');
            INSERT INTO Odunc_Islemleri (islem_id, kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi) VALUES
                (10, 'B1', 1, '2025-02-21', '2025-03-10', NULL),
                (11, 'B2', 1, '2025-01-02', '2025-01-17', NULL),
                (12, 'B3', 1, '2025-01-02', '2025-01-17', '2025-01-10');
        )");
    }
    // Both results share one string, so a table can expect a date in one row and a refusal in the
    // next.
    std::string outcome(std::int64_t loan, std::int64_t student) {
        auto result = renew_book(lib.db, loan, student);
        return result ? *result->due_date : result.error();
    }
    test::DeskLibrary lib;
};

TEST_F(RenewalTest, ExtendsFromTheStoredDueDayUpToTheLimit) {
    // The new day counts from the stored due day: 2025-03-10 plus 15 days is 2025-03-25.
    auto result = renew_book(lib.db, 10, 1);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(to_json(*result).dump(),
              R"({"code":"renewal_complete","message":"Çalıkuşu adlı kitabın süresi 25.03.2025 tarihine kadar uzatıldı.",)"
              R"("dueDate":"2025-03-25","xpAwarded":0,"newBadge":null,"nextReservation":null})");
    EXPECT_EQ(lib.text("SELECT son_teslim_tarihi || ' ' || uzatma_sayisi FROM Odunc_Islemleri WHERE islem_id = 10"),
              "2025-03-25 1");
    EXPECT_EQ(outcome(10, 1), "Kitabın uzatma hakkı dolmuştur. Limit: 1.");

    // Loan 10 has one renewal by now. A negative limit counts as 0 and an unreadable one as 1, so
    // both refuse; with 2 the loan moves 15 more days, from 2025-03-25 to 2025-04-09. The
    // successful row must stay last because it changes the loan.
    const struct {
        const char* stored;
        const char* expected;
    } limits[] = {{"-1", "Kitabın uzatma hakkı dolmuştur. Limit: 0."}, {"letters", "Kitabın uzatma hakkı dolmuştur. Limit: 1."},
                  {"2", "2025-04-09"}};
    for (const auto& c : limits) {
        lib.set_setting("uzatma_limiti", c.stored);
        EXPECT_EQ(outcome(10, 1), c.expected) << c.stored;
    }
}

TEST_F(RenewalTest, LoansOfBooksWithoutAnIsbnAndOverdueLoansCanBeRenewed) {
    // Overdue since January: the new due day counts from the old one and is still in the past.
    EXPECT_EQ(outcome(11, 1), "2025-02-03");
    // A NULL renewal count is treated as no renewals yet, so the default limit of 1 still leaves
    // one.
    lib.exec("UPDATE Odunc_Islemleri SET uzatma_sayisi = NULL WHERE islem_id = 10");
    EXPECT_EQ(outcome(10, 1), "2025-03-25");
}

TEST_F(RenewalTest, Refusals) {
    // Another student's id and a returned loan get the same sentence as a missing loan.
    EXPECT_EQ(outcome(10, 2), "Kitap zaten iade edilmiş veya aktif işlem bulunamadı.");
    EXPECT_EQ(outcome(12, 1), "Kitap zaten iade edilmiş veya aktif işlem bulunamadı.");
    lib.exec("UPDATE Odunc_Islemleri SET son_teslim_tarihi = '10.03.2025' WHERE islem_id = 11");
    EXPECT_EQ(outcome(11, 1), "Ödünç kaydındaki tarih geçersiz.");
    lib.set_setting("ceza_tatiller", "kış");
    EXPECT_EQ(outcome(10, 1), "Geçersiz tatil tarihi: kış");
    // The unreadable holiday is still stored, yet the answer names the student: the student is
    // checked before the due day is calculated.
    lib.exec("UPDATE Ogrenciler SET durum = 'Arsiv' WHERE ogrenci_id = 1");
    EXPECT_EQ(outcome(10, 1), "Seçilen öğrenci artık aktif değil.");
    // The sum stays 0 because a refused renewal must not use up the student's allowance.
    EXPECT_EQ(lib.integer("SELECT SUM(uzatma_sayisi) FROM Odunc_Islemleri"), 0);
}

TEST_F(RenewalTest, AnotherStudentAtTheHeadOfTheQueueRefuses) {
    // Ece reserved a day before Ada, the borrower, so Ece is at the head of the queue for this
    // ISBN.
    lib.exec("INSERT INTO Rezervasyonlar (rez_id, isbn, ogrenci_id, tarih) VALUES "
             "(1, '975', 2, '2025-03-01'), (2, '975', 1, '2025-03-02');");
    EXPECT_EQ(outcome(10, 1), "Kitap Ece Demir adına rezerve edildiği için süresi uzatılamaz.");
    // A head who is no longer active does not hold the queue; the borrower's own turn comes next.
    lib.exec("UPDATE Ogrenciler SET okul_no = '102-MEZUN-2' WHERE ogrenci_id = 2");
    EXPECT_EQ(outcome(10, 1), "2025-03-25");
}

}  // namespace
}  // namespace sorvek
