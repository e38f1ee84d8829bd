/*
 * Checks that a reservation is stored as waiting under the trimmed ISBN, at most once at a time
 * for a student and title. The steps share one database: the duplicate depends on the first
 * reservation, and the later ones on its being marked fulfilled.
 */
#include "circulation/reservation.h"

#include <gtest/gtest.h>

#include "support/desk_library.h"

namespace sorvek {
namespace {

const CalendarDate kToday = test::day(2025, 3, 7);

TEST(ReservationTest, StoresTheTrimmedIsbnOnceWhileWaiting) {
    test::DeskLibrary lib;
    // No book is inserted at all, so each accepted reservation also shows that the ISBN is not
    // looked up among the books.
    lib.exec("INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad) VALUES (1, '101', 'Ada', 'Kaya'), (2, '102', 'Ece', 'Demir');"
             "UPDATE Ogrenciler SET durum = 'Arsiv' WHERE ogrenci_id = 2;");
    auto result = reserve_book(lib.db, 1, "  978-975 \t", kToday);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(to_json(*result).dump(),
              R"({"code":"reservation_complete","message":"Ada Kaya için rezervasyon oluşturuldu.","dueDate":null,)"
              R"("xpAwarded":0,"newBadge":null,"nextReservation":null})");
    EXPECT_EQ(lib.text("SELECT isbn || '|' || ogrenci_id || '|' || tarih || '|' || durum FROM Rezervasyonlar"),
              "978-975|1|2025-03-07|Bekliyor");

    // The untrimmed first ISBN and this one match, because the trimmed form is what was stored.
    EXPECT_EQ(reserve_book(lib.db, 1, "978-975", kToday).error(), "Bu okuyucunun kitap için zaten aktif rezervasyonu var.");
    EXPECT_EQ(reserve_book(lib.db, 1, " \u00a0", kToday).error(), "ISBN bulunmadığı için rezervasyon oluşturulamaz.");
    EXPECT_EQ(reserve_book(lib.db, 2, "111", kToday).error(), "Seçilen öğrenci artık aktif değil.");
    EXPECT_EQ(lib.integer("SELECT COUNT(*) FROM Rezervasyonlar"), 1);

    // Once fulfilled, the same title may be reserved again; an ISBN no book carries is accepted.
    lib.exec("UPDATE Rezervasyonlar SET durum = 'Tamamlandi'");
    EXPECT_TRUE(reserve_book(lib.db, 1, "978-975", kToday));
    EXPECT_TRUE(reserve_book(lib.db, 1, "000", kToday));
    // The two waiting rows are the new ones for 978-975 and 000; the first is fulfilled and no
    // longer counts.
    EXPECT_EQ(lib.integer("SELECT COUNT(*) FROM Rezervasyonlar WHERE durum = 'Bekliyor'"), 2);
}

}  // namespace
}  // namespace sorvek
