/*
 * Checks adding, editing, copying and deleting a book, with the refusals of each. Calls go through
 * save_inventory_book, create_book_copy and delete_inventory_book, and the outcome is compared
 * with what direct SQL finds in the table afterwards. The second argument of a save decides its
 * path: without a selected number it inserts, with one it edits that book and may carry shared
 * data to the other copies of its ISBN. Several tests use triggers or a second connection to make
 * a write fail at a chosen point and then look for leftovers.
 */
#include "books/book_save.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "library_fixture.h"

namespace sorvek {
namespace {

using test::BookRow;

// The day is passed in, so the stored registration dates do not depend on the clock.
constexpr const char* kToday = "2026-12-17";

// A complete valid book that still needs cleaning: the hyphens in the ISBN and the blanks and
// lower case in the shelf should be gone once it is saved.
BookInput book(std::string id, std::string title = "Sefiller") {
    return BookInput{std::move(id), "978-975-458-902-3", std::move(title), "Victor Hugo", "Yapı", "2019",
                     "Roman", "Ali", "320", "Türkçe", " a-1 ", "https://covers.example.org/s.jpg"};
}

class BookSave : public test::LibraryTest {};

// Another process holds the write lock (this handle does not wait): an edit is refused before it
// reads anything, as a transaction that could not start, never halfway through with a failed update.
TEST_F(BookSave, AnotherWritersLockRefusesTheEditBeforeItStarts) {
    add({.id = "SOR0001"});
    // A second connection to the same file stands in for the other process, since SQLite locks
    // between connections in the same way.
    auto other = open_database_read_write(path, test::compatibility_keys(key));
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; UPDATE Kitaplar SET raf_no = 'Z' WHERE kitap_id = 'SOR0001';"));
    // With no waiting time the locked database is reported at once instead of after a delay.
    sqlite3_busy_timeout(db.raw(), 0);
    EXPECT_EQ(save_inventory_book(db, "SOR0001", book("SOR0001"), false, kToday).error(), "Kitap işlemi başlatılamadı.");
    ASSERT_TRUE(other->exec("ROLLBACK"));
    // The same edit succeeds once the lock is gone, which also shows that the refused attempt left
    // no transaction open on this handle.
    EXPECT_TRUE(save_inventory_book(db, "SOR0001", book("SOR0001"), false, kToday));
}

TEST_F(BookSave, InsertStoresTheNormalisedBookOnTheShelfToday) {
    auto saved = save_inventory_book(db, std::nullopt, book(" sor0001 "), true, kToday);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->message, "Kitap eklendi.");
    // Syncing is asked for in the call, but a new book takes the insert path, where no copies are
    // updated.
    EXPECT_EQ(saved->synced_copy_count, 0u);
    EXPECT_EQ(to_json(*saved).dump(),
              R"({"book":{"bookId":"SOR0001","isbn":"9789754589023","title":"Sefiller","author":"Victor Hugo",)"
              R"("publisher":"Yapı","publicationYear":"2019","category":"Roman","translator":"Ali","pageCount":"320",)"
              R"("language":"Türkçe","shelf":"A-1","status":"Rafta","coverUrl":"https://covers.example.org/s.jpg",)"
              R"("registrationDate":"2026-12-17"},"syncedCopyCount":0,"message":"Kitap eklendi."})");
    // A blank selected number is a new book too.
    EXPECT_EQ(save_inventory_book(db, "  ", book("SOR0002"), false, kToday)->message, "Kitap eklendi.");
}

TEST_F(BookSave, EmptyFieldsAreStoredAsEmptyTextNotNull) {
    ASSERT_TRUE(save_inventory_book(db, std::nullopt, BookInput{"A", "", "T", "", "", "", "", "", "", "", "", ""}, false, kToday));
    // A NULL column would fail the comparison with '' and lower the count to 0.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar WHERE isbn = '' AND yazar = '' AND raf_no = '' AND kapak_url = ''"), "1");
}

TEST_F(BookSave, DuplicateNumberIsRefusedByThePrimaryKey) {
    add({.id = "SOR0001", .title = "Eski"});
    // The number is upper-cased before the insert, so "sor0001" meets the stored SOR0001. The old
    // title is checked afterwards to show that the insert did not replace the row.
    auto saved = save_inventory_book(db, std::nullopt, book("sor0001"), false, kToday);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Bu demirbaş barkodu zaten kayıtlı.");
    EXPECT_EQ(value("SELECT kitap_adi FROM Kitaplar WHERE kitap_id = 'SOR0001'"), "Eski");
}

TEST_F(BookSave, OtherInsertFailuresAreNotCalledDuplicates) {
    // The trigger borrows the wording of a real key conflict. A check that searched the message
    // text would report a duplicate here, so the cause has to be told apart in another way.
    exec("CREATE TRIGGER block BEFORE INSERT ON Kitaplar BEGIN SELECT RAISE(ABORT, 'UNIQUE constraint failed'); END");
    EXPECT_EQ(save_inventory_book(db, std::nullopt, book("SOR0001"), false, kToday).error(), "Kitap kaydedilemedi.");
}

TEST_F(BookSave, EditKeepsNumberStatusAndDate) {
    add({.id = "SOR0001", .title = "Eski", .status = "OduncVerildi", .date = "2020-05-05"});
    // Both numbers carry blanks and the typed one is in lower case, yet they name the same book
    // after cleaning, so the edit goes through.
    auto saved = save_inventory_book(db, " SOR0001 ", book(" sor0001"), false, kToday);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->message, "Kitap güncellendi.");
    EXPECT_EQ(saved->book.title, "Sefiller");
    EXPECT_EQ(saved->book.status, "OduncVerildi");
    EXPECT_EQ(saved->book.registration_date, "2020-05-05");
}

TEST_F(BookSave, EditRefusals) {
    add({.id = "SOR0001"});
    add({.id = "sor0009"});
    EXPECT_EQ(save_inventory_book(db, "SOR0001", book("SOR0002"), false, kToday).error(),
              "Düzenleme sırasında demirbaş barkodu değiştirilemez.");
    // The selected number keeps its stored lower case while the typed one becomes SOR0009. The two
    // then differ, so a book stored this way is refused even when its number was not touched.
    EXPECT_EQ(save_inventory_book(db, "sor0009", book("sor0009"), false, kToday).error(),
              "Düzenleme sırasında demirbaş barkodu değiştirilemez.");
    EXPECT_EQ(save_inventory_book(db, "SOR0005", book("SOR0005"), false, kToday).error(),
              "Güncellenecek kitap bulunamadı.");
    // Neither the changed number nor the unknown SOR0005 may turn an edit into an insert.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar"), "2");
}

class IsbnSync : public BookSave {
protected:
    // The base set-up has to run first, because the rows are added to the library it prepares.
    void SetUp() override {
        BookSave::SetUp();
        add({.id = "SOR0001", .title = "Eski", .isbn = "9789754589023"});
        add({.id = "SOR0002", .title = "Eski", .isbn = "978-975-458-902-3", .shelf = "B", .status = "OduncVerildi"});
        add({.id = "SOR0003", .title = "Eski", .isbn = "978 975 458 902 3", .date = "2021-01-01"});
        add({.id = "SOR0004", .title = "Eski", .isbn = "9789754589023"});
        add({.id = "SOR0005", .title = "Eski", .isbn = "975458902X"});  // the ISBN-10: not a copy here
    }
};

TEST_F(IsbnSync, CopiesTheSharedDataToEveryCopyOfTheIsbn) {
    auto saved = save_inventory_book(db, "SOR0001", book("SOR0001"), true, kToday);
    ASSERT_TRUE(saved) << saved.error();
    // SOR0002, SOR0003 and SOR0004 match once hyphens and blanks are ignored. The edited book is
    // not counted as its own copy, and the ISBN-10 row does not match.
    EXPECT_EQ(saved->synced_copy_count, 3u);
    EXPECT_EQ(saved->message, "Kitap güncellendi. Aynı ISBN'e sahip 3 kopyanın ortak künye bilgileri eşitlendi.");
    // COALESCE keeps a NULL cover or shelf from turning the whole joined line into NULL. The lines
    // show title, author and cover shared, while each copy keeps its own shelf, status and
    // spelling of the ISBN.
    EXPECT_EQ(column("SELECT kitap_adi || '|' || yazar || '|' || COALESCE(kapak_url, '') || '|' || COALESCE(raf_no, '') || '|' || "
                     "durum || '|' || isbn FROM Kitaplar ORDER BY kitap_id"),
              (std::vector<std::string>{
                  "Sefiller|Victor Hugo|https://covers.example.org/s.jpg|A-1|Rafta|9789754589023",
                  "Sefiller|Victor Hugo|https://covers.example.org/s.jpg|B|OduncVerildi|978-975-458-902-3",
                  "Sefiller|Victor Hugo|https://covers.example.org/s.jpg||Rafta|978 975 458 902 3",
                  "Sefiller|Victor Hugo|https://covers.example.org/s.jpg||Rafta|9789754589023",
                  "Eski||||Rafta|975458902X"}));
    EXPECT_EQ(value("SELECT kayit_tarihi FROM Kitaplar WHERE kitap_id = 'SOR0003'"), "2021-01-01");
}

TEST_F(IsbnSync, AnEditThatChangesTheIsbnSyncsNothing) {
    auto changed = book("SOR0001");
    // The edited book leaves its old ISBN group, so the four others must keep their old title even
    // though syncing was requested.
    changed.isbn = "9780306406157";
    auto saved = save_inventory_book(db, "SOR0001", changed, true, kToday);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->message, "Kitap güncellendi.");
    EXPECT_EQ(saved->synced_copy_count, 0u);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar WHERE kitap_adi = 'Eski'"), "4");
}

TEST_F(IsbnSync, AFailingCopyUpdateRollsEverythingBack) {
    // The trigger hits one copy only, and only when its title is written, so the edit of SOR0001
    // itself is not what fails. Five old titles afterwards mean that this edit was undone together
    // with the copies.
    exec("CREATE TRIGGER block BEFORE UPDATE OF kitap_adi ON Kitaplar WHEN OLD.kitap_id = 'SOR0003' "
         "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    auto saved = save_inventory_book(db, "SOR0001", book("SOR0001"), true, kToday);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Kopya künye bilgileri güncellenemedi.");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar WHERE kitap_adi = 'Eski'"), "5");
    EXPECT_FALSE(db.in_transaction());
}

TEST_F(BookSave, CopyTakesTheSourceDataOnlyAndIsNew) {
    add({.id = "SOR0001", .title = "Sefiller", .isbn = "9789754589023", .author = "Hugo", .shelf = "A",
         .status = "OduncVerildi", .date = "2020-01-01"});
    // The source number is trimmed and the new one also upper-cased. Title, author and the like
    // come from the source, while the shelf is the argument, empty here, and status and date are
    // those of a new book.
    auto copy = create_book_copy(db, " SOR0001 ", " sor0002 ", "", kToday);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(copy->message, "Kitap eklendi.");
    EXPECT_EQ(copy->book.book_id, "SOR0002");
    EXPECT_EQ(copy->book.author, "Hugo");
    EXPECT_EQ(copy->book.shelf, "");
    EXPECT_EQ(copy->book.status, "Rafta");
    EXPECT_EQ(copy->book.registration_date, kToday);

    EXPECT_EQ(create_book_copy(db, "SOR0001", "SOR0001", "A", kToday).error(), "Bu demirbaş barkodu zaten kayıtlı.");
    EXPECT_EQ(create_book_copy(db, "YOK", "SOR0003", "A", kToday).error(), "Kopyalanacak kitap bulunamadı.");
    // Data written by direct SQL can break the book rules. A copy goes through the same checks as
    // typed input, so the bad year stops it.
    exec("UPDATE Kitaplar SET baski_yili = '1999a' WHERE kitap_id = 'SOR0001'");
    EXPECT_EQ(create_book_copy(db, "SOR0001", "SOR0003", "A", kToday).error(), "Baskı yılı yalnız rakam içerebilir.");
}

TEST_F(BookSave, Delete) {
    add({.id = "SOR0001", .title = "Sefiller"});
    add({.id = "SOR0002", .title = "Ödünçte", .status = "OduncVerildi"});
    add({.id = "SOR0003", .title = "Geçmişli"});
    // Lost but not on loan, so it passes the status check and is refused for its loan record
    // instead.
    add({.id = "SOR0004", .title = "Kayıp", .status = "Kayıp"});
    add_loan("SOR0003");
    add_loan("SOR0004");
    constexpr const char* history =
        "Kitap, ilişkili işlem geçmişi bulunduğu için silinemedi. Geçmiş kayıtları korunmuştur.";

    // This book has no loan record, so the status alone is enough to refuse it.
    EXPECT_EQ(delete_inventory_book(db, "SOR0002").error(), "Kitap şu anda ödünçte olduğu için silinemez.");
    EXPECT_EQ(delete_inventory_book(db, "SOR0003").error(), history);
    EXPECT_EQ(delete_inventory_book(db, "SOR0004").error(), history);
    // A delete looks for the number in its exact case; trimming is the only cleaning, as the last
    // call shows.
    EXPECT_EQ(delete_inventory_book(db, "sor0001").error(), "Silinecek kitap bulunamadı.");
    // Counted before the one permitted delete, so that each refusal is shown to leave the books
    // and the loan records in place.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar"), "4");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Odunc_Islemleri"), "2");

    EXPECT_EQ(delete_inventory_book(db, " SOR0001 ").value(), "Sefiller adlı kitap silindi.");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar WHERE kitap_id = 'SOR0001'"), "0");
}

}  // namespace
}  // namespace sorvek
