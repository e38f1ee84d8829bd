/*
 * Checks the book lists: paged and limited text search, books registered in a date range or on
 * chosen days, and the count of books for each day. The tests store small sets of books, call one
 * query and compare numbers, order and counts. Order matters in nearly all of them, since pages
 * and chunked requests are only usable when the same rows come back in a fixed sequence.
 * Out-of-range pages and sizes are adjusted, while unusable dates and unreadable rows are refused
 * with a sentence.
 */
#include "books/book_search.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

namespace sorvek {
namespace {

using test::BookRow;

class BookSearch : public test::LibraryTest {
protected:
    // All books get the same title, so their order in a title-sorted list is settled by the
    // number.
    void add_many(int count, const std::string& title) {
        exec("BEGIN");
        for (int i = 0; i < count; ++i) {
            char id[16];
            // Padding to four digits makes text order equal to counting order: SOR0002 comes
            // before SOR0010.
            std::snprintf(id, sizeof id, "SOR%04d", i + 1);
            add({.id = id, .title = title});
        }
        exec("COMMIT");
    }
};

std::vector<std::string> ids(const std::vector<BookRecord>& books) {
    std::vector<std::string> out;
    for (const auto& b : books) out.push_back(b.book_id);
    return out;
}

TEST_F(BookSearch, Paging) {
    add_many(45, "Deniz");
    add({.id = "X1", .title = "Başka"});
    struct Case {
        std::uint64_t page, size;
        std::uint64_t answered, pages;
        std::size_t items;
        const char* first;
    };
    // Page 7 of 45 books at 20 each: there are 3 pages, so page 3 is answered, 40 books are passed
    // over and 5 remain from SOR0041. Page 0 becomes 1, size 0 becomes 1 and gives 45 pages, and
    // size 250 still fits everything on one page.
    const Case cases[] = {
        {1, 20, 1, 3, 20, "SOR0001"}, {7, 20, 3, 3, 5, "SOR0041"}, {0, 20, 1, 3, 20, "SOR0001"},
        {2, 0, 2, 45, 1, "SOR0002"},  {1, 250, 1, 1, 45, "SOR0001"},
    };
    for (const auto& c : cases) {
        auto page = search_book_page(db, "deniz", c.page, c.size);
        ASSERT_TRUE(page) << page.error();
        EXPECT_EQ(page->total, 45u);
        EXPECT_EQ(page->page, c.answered) << c.page << "/" << c.size;
        EXPECT_EQ(page->total_pages, c.pages) << c.page << "/" << c.size;
        ASSERT_EQ(page->items.size(), c.items) << c.page << "/" << c.size;
        EXPECT_EQ(page->items.front().book_id, c.first);
    }
}

TEST_F(BookSearch, PageSizeAbove100CountsPagesOf100) {
    add_many(150, "Deniz");
    // The size is cut to 100 before the pages are counted, giving 2 pages with 50 books on the
    // second. Counting with 250 would give one page and hide those 50.
    auto page = search_book_page(db, "", 2, 250);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->total_pages, 2u);
    EXPECT_EQ(page->items.size(), 50u);
}

TEST_F(BookSearch, NoMatchIsOneEmptyPage) {
    add({.id = "A", .title = "Deniz"});
    auto page = search_book_page(db, "yok", 9, 20);
    ASSERT_TRUE(page);
    // The page count stays at 1 without a match, so the requested page 9 is brought back to 1 and
    // not to 0.
    EXPECT_EQ(to_json(*page).dump(), R"({"items":[],"total":0,"page":1,"totalPages":1})");
}

TEST_F(BookSearch, MatchesNumberIsbnTitleAuthorOnly) {
    add({.id = "SOR0001", .title = "Deniz Feneri"});
    add({.id = "SOR0002", .title = "Çalıkuşu", .isbn = "9789754589023"});
    add({.id = "SOR0003", .title = "Kuyucaklı Yusuf", .author = "Sabahattin Ali"});
    add({.id = "SOR0004", .title = "Şeker Portakalı", .shelf = "DENIZ"});
    // NULL in the ISBN and author must not hide a book that matches by its number or title.
    add({.id = "ABC9", .title = "aylak adam", .isbn = std::nullopt, .author = std::nullopt});
    struct Case {
        const char* query;
        std::vector<std::string> ids;
    };
    // The percent sign and the underscore act as LIKE wildcards, so "%" finds all five books and
    // "SOR000_" the four with one more character. In the sorted lists Ç and Ş come after the ASCII
    // letters, because their UTF-8 bytes are larger.
    const Case cases[] = {
        {"  ", {"ABC9", "SOR0001", "SOR0003", "SOR0002", "SOR0004"}},  // by title bytes, ASCII case ignored
        {"DENIZ", {"SOR0001"}},                                         // not the shelf
        {"458902", {"SOR0002"}},
        {"sabahattin", {"SOR0003"}},
        {"abc", {"ABC9"}},
        {"AYLAK", {"ABC9"}},
        {"%", {"ABC9", "SOR0001", "SOR0003", "SOR0002", "SOR0004"}},
        {"SOR000_", {"SOR0001", "SOR0003", "SOR0002", "SOR0004"}},
        {"şeker", {}},  // non-ASCII letters match only in their own case
        {"Şeker", {"SOR0004"}},
    };
    for (const auto& c : cases) {
        auto books = search_books(db, c.query, 250);
        ASSERT_TRUE(books) << c.query;
        EXPECT_EQ(ids(*books), c.ids) << c.query;
    }
}

TEST_F(BookSearch, SearchBooksKeepsItsLimit) {
    add_many(30, "Deniz");
    EXPECT_EQ(search_books(db, "", 10)->size(), 10u);
    // A limit of 0 is raised to 1 instead of giving an empty list.
    EXPECT_EQ(search_books(db, "", 0)->size(), 1u);
}

TEST_F(BookSearch, AnUnreadableRowFailsTheWholeList) {
    add({.id = "A", .title = "Deniz"});
    // The shelf is not a searched column, so the row is still found and fails only when its record
    // is read. The two searches report this with different sentences.
    exec("UPDATE Kitaplar SET raf_no = X'35' WHERE kitap_id = 'A'");
    EXPECT_EQ(search_book_page(db, "", 1, 20).error(), "Kitap sayfasındaki kayıtlar okunamadı.");
    EXPECT_EQ(search_books(db, "", 250).error(), "Kitap arama sonuçları okunamadı.");
}

TEST_F(BookSearch, RegisteredBetween) {
    add({.id = "A", .date = "2024-03-01"});
    add({.id = "B", .date = "2024-03-05 14:30:00"});  // a time on the end day
    add({.id = "C", .date = "2024-03-06"});
    add({.id = "D", .date = std::nullopt});
    // Compared as plain text, "2024-03-05 14:30:00" is greater than "2024-03-05", so the range has
    // to work on the day part to include B. The book without a date belongs to no range.
    auto books = books_registered_between(db, " 2024-03-01 ", "2024-03-05");
    ASSERT_TRUE(books) << books.error();
    EXPECT_EQ(ids(*books), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ids(*books_registered_between(db, "2024-03-06", "2024-03-06")), std::vector<std::string>{"C"});
    // A blank start, a blank end and a start after the end are all refused; the dates are not
    // swapped.
    for (auto [from, to] : {std::pair{"", "2024-03-05"}, {"2024-03-01", " "}, {"2024-03-06", "2024-03-05"}}) {
        EXPECT_EQ(books_registered_between(db, from, to).error(), "Geçerli bir başlangıç ve bitiş tarihi seçin.");
    }
}

TEST_F(BookSearch, RegistrationDays) {
    add({.id = "A", .date = "2024-03-01"});
    add({.id = "B", .date = "2024-03-05 14:30:00"});
    add({.id = "C", .date = "2024-03-05"});
    add({.id = "D", .date = std::nullopt});
    add({.id = "E", .date = "   "});
    // The month and day lack their zeros, so this is not taken as a day and is left out, like the
    // NULL and the blank date. B and C share one day despite B's time, and the newest day comes
    // first.
    add({.id = "F", .date = "2024-3-5"});
    auto days = get_book_registration_dates(db);
    ASSERT_TRUE(days);
    EXPECT_EQ(to_json(*days).dump(),
              R"([{"date":"2024-03-05","bookCount":2},{"date":"2024-03-01","bookCount":1}])");
}

TEST_F(BookSearch, RegisteredOnDates) {
    add({.id = "B", .date = "2024-03-05 14:30:00"});
    add({.id = "A", .date = "2024-03-05"});
    add({.id = "C", .date = "2024-03-01"});
    add({.id = "D", .date = "2024-03-02"});
    // The repeated day and the blank entry add nothing, so each book appears once. The result is
    // sorted by the stored date, not by the order asked, and A comes before B because its text
    // without a time is shorter.
    auto books = books_registered_on_dates(db, {"2024-03-05", " 2024-03-05 ", "", "2024-03-01"});
    ASSERT_TRUE(books) << books.error();
    EXPECT_EQ(ids(*books), (std::vector<std::string>{"C", "A", "B"}));
    // A single bad entry refuses the whole request, even beside a good one. February 30 has the
    // right form but does not exist, and a list with only blanks counts as empty.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{}, {" "}, {"2024-03-05", "05.03.2024"}, {"2024-02-30"}, {"2024-03-05x"}}) {
        EXPECT_EQ(books_registered_on_dates(db, bad).error(), "En az bir geçerli kayıt günü seçin.");
    }
}

TEST_F(BookSearch, RegisteredOnMoreDaysThanSqliteTakesParameters) {
    // 1,200 distinct days: the chunks' rows come back in the one order of the whole request.
    std::vector<std::string> days;
    exec("BEGIN");
    for (int i = 0; i < 1200; ++i) {
        char day[16];
        // Days run from 3000 down to 1801, all different and opposite to the expected order, so
        // joining the chunks as they come would leave the list unsorted.
        std::snprintf(day, sizeof day, "%04d-01-01", 3000 - i);
        days.push_back(day);
        add({.id = "K" + std::to_string(i), .date = day});
        // Every second day gets another book with a time, which adds 600 to the 1,200 and gives
        // the 1,800 expected below.
        if (i % 2 == 0) add({.id = "J" + std::to_string(i), .date = std::string(day) + " 10:00"});
    }
    exec("COMMIT");
    auto books = books_registered_on_dates(db, days);
    ASSERT_TRUE(books) << books.error();
    ASSERT_EQ(books->size(), 1800u);
    EXPECT_EQ(books->front().book_id, "K1199");  // 1801-01-01
    EXPECT_EQ((*books)[1].book_id, "K1198");     // 1802-01-01, then its timed row
    EXPECT_EQ((*books)[2].book_id, "J1198");
    EXPECT_EQ(books->back().book_id, "J0");      // "3000-01-01 10:00" sorts after "3000-01-01"
}

}  // namespace
}  // namespace sorvek
