// The catalogue's list queries: the paged and the unpaged book search and the three queries by
// registration day. All only read Kitaplar and answer all or nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "books/book_record.h"

namespace sorvek {

struct BookPage {
    std::vector<BookRecord> items;
    std::uint64_t total = 0;
    std::uint64_t page = 1;
    std::uint64_t total_pages = 1;
};

struct RegistrationDayCount {
    std::string date;
    std::uint64_t book_count = 0;
};

// Books whose inventory number, ISBN, title or author contain the trimmed query (LIKE, ASCII case
// ignored; an empty query matches all), by title then number. Page size is kept within 1..100 and
// the page within 1..totalPages.
Result<BookPage> search_book_page(sql::Database& db, std::string_view query, std::uint64_t page,
                                  std::uint64_t page_size);

// The first `limit` (kept within 1..500) books of the same search.
Result<std::vector<BookRecord>> search_books(sql::Database& db, std::string_view query, std::uint64_t limit);

// Books whose registration day lies between the two days, both included.
Result<std::vector<BookRecord>> books_registered_between(sql::Database& db, std::string_view start,
                                                         std::string_view end);

// Registration days with their number of books, newest first.
Result<std::vector<RegistrationDayCount>> get_book_registration_dates(sql::Database& db);

// Books registered on any of the given "%Y-%m-%d" days, by registration text then number.
Result<std::vector<BookRecord>> books_registered_on_dates(sql::Database& db, const std::vector<std::string>& dates);

// Each text trimmed; empty results dropped; order kept.
std::vector<std::string> trim_date_list(const std::vector<std::string>& dates);

Json to_json(const BookPage& page);
Json to_json(const std::vector<RegistrationDayCount>& days);

}  // namespace sorvek
