/*
 * Runs bulk_update_book_shelf against a real library database and compares both its answer and the
 * rows it leaves behind. Rows go in through the fixture's add, the call gets a list of barcodes
 * and a shelf, and plain SQL then reads Kitaplar back. The cases cover clean-up of the input,
 * barcodes without a matching row, refusals, undoing a half-done update and one request with 1500
 * barcodes.
 */
#include "books/bulk_shelf.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

namespace sorvek {
namespace {

using test::BookRow;

class BulkShelf : public test::LibraryTest {};

TEST_F(BulkShelf, NormalisesShelfAndNumbers) {
    add({.id = "SOR0001", .shelf = "A"});
    add({.id = "SOR0002", .shelf = "A"});
    add({.id = "SOR0003", .shelf = "A", .status = "OduncVerildi"});
    // The first two entries become the same SOR0001 and the empty one is dropped, so four inputs
    // update two books.
    auto result = bulk_update_book_shelf(db, {" sor0001", "SOR0001", "", "SOR0002 "}, " b-12 ");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(to_json(*result).dump(),
              R"({"updatedCount":2,"missing":[],"shelf":"B-12","message":"2 kitabın raf numarası B-12 olarak güncellendi."})");
    // Joining status to shelf in one column shows that SOR0003, which was not asked for, keeps
    // shelf A, and that no status changes.
    EXPECT_EQ(column("SELECT raf_no || durum FROM Kitaplar ORDER BY kitap_id"),
              (std::vector<std::string>{"B-12Rafta", "B-12Rafta", "AOduncVerildi"}));
}

TEST_F(BulkShelf, ReportsTheMissingNumbers) {
    add({.id = "SOR0001"});
    add({.id = "sor0002"});
    // The requested "sor0002" is upper-cased before the lookup, and the stored id is lower case,
    // so it is reported missing as SOR0002.
    auto result = bulk_update_book_shelf(db, {"SOR0009", "SOR0001", "sor0002"}, "C");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->updated_count, 1u);
    EXPECT_EQ(result->missing, (std::vector<std::string>{"SOR0009", "SOR0002"}));
    EXPECT_EQ(result->message,
              "1 kitabın raf numarası C olarak güncellendi. 2 barkod bulunamadı: SOR0009, SOR0002.");
}

TEST_F(BulkShelf, Refusals) {
    add({.id = "SOR0001", .shelf = "A"});
    // Both the list and the shelf are unusable here; the shelf's sentence comes back, so the shelf
    // is judged first.
    EXPECT_EQ(bulk_update_book_shelf(db, {}, "  ").error(), "Yeni raf numarası zorunludur.");
    EXPECT_EQ(bulk_update_book_shelf(db, {" ", ""}, "B").error(), "Güncellenecek en az bir kitap barkodu okutun.");
    EXPECT_EQ(bulk_update_book_shelf(db, {"YOK"}, "B").error(), "Okutulan barkodlar içinde kayıtlı kitap bulunamadı.");
    // The trigger blocks SOR0002 alone, so SOR0001 could have been updated; its shelf must still
    // be A afterwards.
    exec("CREATE TRIGGER block BEFORE UPDATE ON Kitaplar WHEN OLD.kitap_id = 'SOR0002' "
         "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    add({.id = "SOR0002", .shelf = "A"});
    EXPECT_EQ(bulk_update_book_shelf(db, {"SOR0001", "SOR0002"}, "B").error(), "Raf numarası güncellenemedi.");
    EXPECT_EQ(value("SELECT raf_no FROM Kitaplar WHERE kitap_id = 'SOR0001'"), "A");
}

TEST_F(BulkShelf, FifteenHundredNumbersInOneRequest) {
    std::vector<std::string> ids;
    exec("BEGIN");
    for (int i = 0; i < 1500; ++i) {
        ids.push_back("b" + std::to_string(i));
        // Skips 7, 107, and so on up to 1407: 15 gaps, which leaves 1485 stored books.
        if (i % 100 != 7) add({.id = "B" + std::to_string(i), .shelf = "A"});
    }
    exec("COMMIT");
    auto result = bulk_update_book_shelf(db, ids, "z");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->updated_count, 1485u);
    ASSERT_EQ(result->missing.size(), 15u);
    EXPECT_EQ(result->missing.front(), "B7");
    EXPECT_EQ(result->missing.back(), "B1407");
    EXPECT_TRUE(result->message.starts_with("1485 kitabın raf numarası Z olarak güncellendi. 15 barkod bulunamadı: B7, B107, "));
    EXPECT_TRUE(result->message.ends_with(", B1407."));
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar WHERE raf_no = 'Z'"), "1485");
}

}  // namespace
}  // namespace sorvek
