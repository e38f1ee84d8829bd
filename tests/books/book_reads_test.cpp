/*
 * Checks how stored books are read back, singly through load_book and in lists through
 * get_books_by_ids. Each test fills the library through the fixture's helpers, some then damage a
 * column with direct SQL, and the records or the error sentence are compared. A book that is
 * missing and a book that cannot be read are kept apart throughout: the first is an empty or
 * shorter result, the second an error.
 */
#include <gtest/gtest.h>

#include "books/book_record.h"
#include "library_fixture.h"

namespace sorvek {
namespace {

using test::BookRow;

class BookReads : public test::LibraryTest {};

std::vector<std::string> ids(const std::vector<BookRecord>& books) {
    std::vector<std::string> out;
    for (const auto& b : books) out.push_back(b.book_id);
    return out;
}

TEST_F(BookReads, LoadTrimsButMatchesExactly) {
    add({.id = "SOR0001", .title = "Sefiller"});
    auto book = load_book(db, "  SOR0001\t");
    // Two levels are checked: the outer value says that the read worked, the inner one that a book
    // was found.
    ASSERT_TRUE(book && *book);
    EXPECT_EQ((*book)->book_id, "SOR0001");
    EXPECT_EQ((*book)->title, "Sefiller");
    auto lower = load_book(db, "sor0001");
    ASSERT_TRUE(lower);
    // The lower-case number gives a successful read without a book, because the blanks are trimmed
    // but the case is not changed.
    EXPECT_FALSE(*lower);
}

TEST_F(BookReads, NullColumnsReadAsFallbacks) {
    add({.id = "A", .isbn = std::nullopt, .author = std::nullopt, .status = std::nullopt, .date = std::nullopt});
    add({.id = "B", .status = ""});
    auto a = load_book(db, "A");
    ASSERT_TRUE(a && *a);
    // Comparing the whole dump fixes the key order as well as the values. A NULL status becomes
    // "Bilinmiyor", while the other NULL columns become empty text.
    EXPECT_EQ(to_json(**a).dump(),
              R"({"bookId":"A","isbn":"","title":"Kitap","author":"","publisher":"","publicationYear":"",)"
              R"("category":"","translator":"","pageCount":"","language":"","shelf":"","status":"Bilinmiyor",)"
              R"("coverUrl":"","registrationDate":""})");
    // An empty status is a stored value, so the fallback for NULL does not replace it.
    EXPECT_EQ(load_book(db, "B")->value().status, "");
}

TEST_F(BookReads, RowsThatAreNotTextCannotBeRead) {
    add({.id = "A"});
    // The bytes spell "20", yet the value is refused for its type alone.
    exec("UPDATE Kitaplar SET baski_yili = X'3230' WHERE kitap_id = 'A'");  // a blob, not text
    auto book = load_book(db, "A");
    ASSERT_FALSE(book);
    EXPECT_EQ(book.error(), "Kitap bilgisi okunamadı.");
    // Here the type is text, but C3 starts a two-byte UTF-8 character and its second byte is
    // missing.
    exec("UPDATE Kitaplar SET baski_yili = CAST(X'C3' AS TEXT) WHERE kitap_id = 'A'");  // not UTF-8
    EXPECT_FALSE(load_book(db, "A"));
}

TEST_F(BookReads, ByIdsKeepsTheOrderAskedAndRepeats) {
    add({.id = "SOR0001"});
    add({.id = "SOR0002"});
    // The unknown YOK is dropped without an error and the repeated number is answered twice, so
    // four requests give three books.
    auto books = get_books_by_ids(db, {"SOR0002", "YOK", " SOR0001 ", "SOR0002"});
    ASSERT_TRUE(books);
    EXPECT_EQ(ids(*books), (std::vector<std::string>{"SOR0002", "SOR0001", "SOR0002"}));
    EXPECT_TRUE(get_books_by_ids(db, {})->empty());
}

TEST_F(BookReads, ByIdsTakesMoreIdsThanSqliteTakesParameters) {
    // One transaction spares a commit for each of the 1,200 inserts.
    exec("BEGIN");
    for (int i = 0; i < 1200; ++i) add({.id = "B" + std::to_string(i)});
    exec("COMMIT");
    std::vector<std::string> asked;
    // Asked in the reverse of the insert order, so neither the table order nor the order within
    // one part of the request can pass for the right answer.
    for (int i = 1199; i >= 0; --i) asked.push_back("B" + std::to_string(i));
    asked.push_back("YOK");
    auto books = get_books_by_ids(db, asked);
    ASSERT_TRUE(books) << books.error();
    ASSERT_EQ(books->size(), 1200u);
    EXPECT_EQ(books->front().book_id, "B1199");
    EXPECT_EQ(books->back().book_id, "B0");
}

TEST_F(BookReads, ByIdsFailsWholeOnAnUnreadableBook) {
    add({.id = "A"});
    add({.id = "B"});
    // A alone could be read, but the answer must not be a shorter list that looks complete.
    exec("UPDATE Kitaplar SET dil = X'01' WHERE kitap_id = 'B'");
    auto books = get_books_by_ids(db, {"A", "B"});
    ASSERT_FALSE(books);
    EXPECT_EQ(books.error(), "Kitap bilgisi okunamadı.");
}

}  // namespace
}  // namespace sorvek
