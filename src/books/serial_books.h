// Serial entry: a batch of new copies under freshly generated inventory numbers, all stored in one
// transaction or none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "books/book_input.h"
#include "books/book_record.h"

namespace sorvek {

struct SerialBooksResult {
    std::vector<BookRecord> books;
    std::string message;
};

// Every input gets the next free number of `prefix` in input order (its own bookId is ignored),
// is validated, and is stored on the shelf with `today` ("%Y-%m-%d") as its registration day.
Result<SerialBooksResult> save_serial_books(sql::Database& db, std::vector<BookInput> inputs,
                                            std::string_view prefix, std::string_view today);

// The records of what was written, without reading the rows back.
std::vector<BookRecord> build_saved_serial_book_records(const std::vector<BookInput>& inputs, std::string_view today);

Json to_json(const SerialBooksResult& result);

}  // namespace sorvek
