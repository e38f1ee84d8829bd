// The write side for single books: register or edit a copy (optionally copying the shared
// bibliographic data to the other copies of its ISBN), copy a book, delete a copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "books/book_input.h"
#include "books/book_record.h"

namespace sorvek {

struct BookSaveResult {
    BookRecord book;
    std::uint64_t synced_copy_count = 0;
    std::string message;
};

// `selected_book_id` none or blank: a new copy registered on `today` ("%Y-%m-%d"); otherwise an
// edit of that copy, whose number cannot change.
Result<BookSaveResult> save_inventory_book(sql::Database& db, const std::optional<std::string>& selected_book_id,
                                           BookInput input, bool sync_isbn_copies, std::string_view today);

// A new copy of the source's bibliographic data under `new_book_id` and `shelf`.
Result<BookSaveResult> create_book_copy(sql::Database& db, std::string_view source_book_id,
                                        std::string_view new_book_id, std::string_view shelf, std::string_view today);

// Deletes a copy that is not on loan and that no loan names; the confirmation sentence.
Result<std::string> delete_inventory_book(sql::Database& db, std::string_view book_id);

// True when the last failure on `db` was a primary-key violation.
bool is_primary_key_violation(sql::Database& db);

Json to_json(const BookSaveResult& result);

}  // namespace sorvek
