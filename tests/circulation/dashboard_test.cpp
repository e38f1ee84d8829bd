/*
 * Checks the figures and the two lists of the dashboard for a fixed day, from an empty library up
 * to one with gaps in its data. The day is passed in as text, so the counts do not depend on when
 * the tests run. The large test seeds loans whose ids, due days and dates are laid out so that
 * each count, sort order and list limit has one possible answer. The scalar figures are compared
 * as one JSON text, the lists entry by entry.
 */
#include "circulation/dashboard.h"

#include <gtest/gtest.h>

#include "support/desk_library.h"

namespace sorvek {
namespace {

constexpr const char* kToday = "2025-03-10";

TEST(DashboardTest, AnEmptyLibrary) {
    test::DeskLibrary lib;
    auto state = dashboard_state(lib.db, kToday);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(to_json(*state).dump(),
              R"({"totalBooks":0,"availableBooks":0,"activeStudents":0,"activeLoans":0,"overdueLoans":0,"dueToday":0,)"
              R"("pendingReservations":0,"cashBalance":0.0,"overdueCalls":[],"recentMovements":[]})");
}

TEST(DashboardTest, CashBalanceIsZeroUnlessTheStoredTextIsANumber) {
    test::DeskLibrary lib;
    // The whole text has to be a finite number with a decimal point. "1,5" and " 1" are not read
    // in part, and "nan" gives 0 as well, so a bad setting never breaks the dashboard.
    const struct {
        std::optional<const char*> stored;  // none: NULL
        double balance;
    } cases[] = {{"12.25", 12.25}, {"-5.5", -5.5}, {"abc", 0}, {"1,5", 0}, {" 1", 0}, {"nan", 0}, {std::nullopt, 0}};
    for (const auto& c : cases) {
        lib.set_setting("kasa_bakiye", c.stored ? std::optional<std::string_view>(*c.stored) : std::nullopt);
        EXPECT_EQ(dashboard_state(lib.db, kToday)->cash_balance, c.balance) << c.stored.value_or("NULL");
    }
    // A missing row is treated like an unreadable one.
    lib.exec("DELETE FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'");
    EXPECT_EQ(dashboard_state(lib.db, kToday)->cash_balance, 0.0);
}

// Twelve overdue loans (ids 1-12, two per due day), one due today (13), one due later (14),
// one lent long ago and returned today (15), one lent today (16). Loan 1's book row and loan 2's
// student row are missing.
TEST(DashboardTest, TheDaysFiguresAndBothLists) {
    test::DeskLibrary lib;
    // Foreign keys are off while seeding so that loan 1 can name the absent book K1 and loan 2 the
    // absent student 99. Integer division pairs the due days: loans 5 and 6 both give (i + 1) / 2
    // = 3 and fall due on 2 March. Loan days run from 11 to 22 February with the id, so the oldest
    // movement is loan 1.
    lib.exec(R"(
        PRAGMA foreign_keys = OFF;
        INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif, durum) VALUES
            (1, '101', 'Ada', 'Kaya', '9-A', 'Aktif'), (3, '103', 'Can', 'Ak', NULL, NULL),
            (4, '104', 'Eski', 'Öğrenci', '9-A', 'Arsiv'), (5, '105-MEZUN-5', 'Mezun', 'Aktif', 'MEZUN / NAKİL', 'Aktif');
        WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 16)
            INSERT INTO Kitaplar (kitap_id, kitap_adi, durum)
            SELECT 'K' || i, 'Kitap ' || i, CASE WHEN i = 15 THEN 'Rafta' ELSE 'OduncVerildi' END FROM n;
        INSERT INTO Kitaplar (kitap_id, kitap_adi, durum) VALUES ('X1', 'Raftaki', 'Rafta'), ('X2', 'Durumsuz', NULL);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)
            INSERT INTO Odunc_Islemleri (islem_id, kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi)
            SELECT i, 'K' || i, CASE WHEN i = 2 THEN 99 ELSE 1 END, '2025-02-' || (10 + i),
                   CASE (i + 1) / 2 WHEN 1 THEN '2025-03-04' WHEN 2 THEN '2025-03-03' WHEN 3 THEN '2025-03-02'
                                    WHEN 4 THEN '2025-03-05' WHEN 5 THEN '2025-03-06' ELSE '2025-03-09' END FROM n;
        INSERT INTO Odunc_Islemleri (islem_id, kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi) VALUES
            (13, 'K13', 3, '2025-02-24', '2025-03-10', NULL),
            (14, 'K14', 3, '2025-03-05', '2025-03-20', NULL),
            (15, 'K15', 3, '2025-02-01', '2025-03-01', '2025-03-10'),
            (16, 'K16', 1, '2025-03-10', '2025-03-25', NULL);
        INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih, durum) VALUES
            ('1', 1, '2025-03-01', 'Bekliyor'), ('2', 4, '2025-03-01', 'Bekliyor'), ('3', 1, '2025-03-01', 'Tamamlandi');
        UPDATE SistemAyarlari SET ayar_degeri = '42.5' WHERE ayar_adi = 'kasa_bakiye';
        PRAGMA foreign_keys = ON;
    )");
    auto state = dashboard_state(lib.db, kToday);
    ASSERT_TRUE(state) << state.error();
    Json json = to_json(*state);
    const Json calls = json["overdueCalls"];
    const Json movements = json["recentMovements"];
    // The lists are taken out so that the remaining figures can be compared as one short text.
    json.erase("overdueCalls");
    json.erase("recentMovements");
    // The 17 books are K2 to K16 plus X1 and X2; K15 and X1 are on the shelf, and the NULL status
    // is not available. Students with a NULL status or in the graduate class count as active, the
    // archived one does not. Of 16 loans one is returned, leaving 15. The loan due today is not
    // overdue, and the archived student's reservation still counts.
    EXPECT_EQ(json.dump(), R"({"totalBooks":17,"availableBooks":2,"activeStudents":3,"activeLoans":15,"overdueLoans":12,)"
                           R"("dueToday":1,"pendingReservations":2,"cashBalance":42.5})");

    // Most overdue first, equal due days by loan id; loans 11 and 12 (due yesterday) fall off.
    std::vector<std::string> books;
    for (const auto& call : calls) books.push_back(call["bookId"]);
    // The list stops at ten entries. Due days run 2, 3, 4, 5 and 6 March, with two loans each.
    EXPECT_EQ(books, (std::vector<std::string>{"K5", "K6", "K3", "K4", "K1", "K2", "K7", "K8", "K9", "K10"}));
    EXPECT_EQ(calls[0].dump(), R"({"studentName":"Ada Kaya","schoolNumber":"101","className":"9-A","bookId":"K5",)"
                               R"("title":"Kitap 5","loanDate":"2025-02-15","dueDate":"2025-03-02"})");
    // Loan 1 is kept although its book row is gone: the number comes from the loan and the title
    // is a fixed text.
    EXPECT_EQ(calls[4]["title"], "Silinmiş Kitap");
    // Loan 2 has no student row, and its student fields come out empty instead of dropping the
    // call.
    EXPECT_EQ(calls[5]["studentName"], "");
    EXPECT_EQ(calls[5]["schoolNumber"], "");
    EXPECT_EQ(calls[5]["className"], "");

    // Sixteen loans give one movement each, and the list stops at 15.
    ASSERT_EQ(movements.size(), 15u);
    EXPECT_EQ(movements[0].dump(), R"({"title":"Kitap 16","studentName":"Ada Kaya","className":"9-A",)"
                                   R"("movementDate":"2025-03-10","status":"Ödünç Verildi"})");
    // A returned loan is placed by its return day, so this one from 1 February stands near the
    // top. It shares the day with loan 16, which has the higher id and comes first. The NULL class
    // is shown as empty text.
    EXPECT_EQ(movements[1].dump(), R"({"title":"Kitap 15","studentName":"Can Ak","className":"",)"
                                   R"("movementDate":"2025-03-10","status":"İade Alındı"})");
    EXPECT_EQ(movements[2]["title"], "Kitap 14");
    EXPECT_EQ(movements[14]["title"], "Kitap 2");  // loan 1, the oldest movement, falls off
    EXPECT_EQ(movements[14]["studentName"], "");
}

}  // namespace
}  // namespace sorvek
