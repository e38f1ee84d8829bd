/*
 * Runs the five desk operations on one connection while a second holds SQLite's write lock through
 * BEGIN IMMEDIATE, then repeats the checkout once the lock is released.
 */
#include <gtest/gtest.h>

#include "circulation/checkout.h"
#include "circulation/lost_book.h"
#include "circulation/renewal.h"
#include "circulation/reservation.h"
#include "circulation/return_book.h"
#include "support/desk_library.h"

namespace sorvek {
namespace {

TEST(DeskTransaction, EveryWriterAnswersItsOwnSentenceWhileAnotherWriterHoldsTheDatabase) {
    test::DeskLibrary lib;
    // A busy timeout of 0 makes lib.db give up on the locked database at once instead of waiting.
    lib.exec("INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad) VALUES (1, '101', 'Ada', 'Kaya');"
             "INSERT INTO Kitaplar (kitap_id, kitap_adi, durum) VALUES ('B1', 'Çalıkuşu', 'Rafta');"
             "PRAGMA busy_timeout = 0;");
    auto other = open_database_read_write(lib.path, test::compatibility_keys(lib.key));
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE;"));

    const CalendarDate today = test::day(2025, 3, 7);
    EXPECT_EQ(checkout_book(lib.db, 1, "B1", today).error(), "Ödünç işlemi başlatılamadı; veritabanı kullanımda olabilir.");
    // B1 is on the shelf, which has its own refusal; this sentence shows the failed start is
    // reported before the book's status.
    EXPECT_EQ(return_book(lib.db, "B1", today).error(), "İade işlemi başlatılamadı; veritabanı kullanımda olabilir.");
    EXPECT_EQ(renew_book(lib.db, 1, 1).error(), "Uzatma işlemi başlatılamadı.");
    EXPECT_EQ(reserve_book(lib.db, 1, "975", today).error(), "Rezervasyon işlemi başlatılamadı.");
    EXPECT_EQ(mark_book_lost(lib.db, "B1").error(), "Kayıp bildirimi başlatılamadı; veritabanı kullanımda olabilir.");

    // The last checkout can succeed only if the refused calls left no transaction open on lib.db
    // and B1 still on the shelf.
    ASSERT_TRUE(other->exec("ROLLBACK;"));
    EXPECT_TRUE(checkout_book(lib.db, 1, "B1", today));
}

}  // namespace
}  // namespace sorvek
