// Registering books from a librarian's spreadsheet in two steps: a preview that numbers the rows,
// lists what forbids the import or leaves rows out and seals the result with a token, and an apply
// that writes exactly that preview in one transaction, all or nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "books/book_input.h"
#include "common/json.h"
#include "common/result.h"
#include "common/sha256_hex.h"
#include "common/sql.h"
#include "import/book_sheet_reader.h"

namespace sorvek {

using book_import::BookImportRow;

struct BookImportPreview {
    std::string preview_token;  // SHA-256 of the preview listing, 64 lower-case hex digits
    bool can_apply = false;     // true exactly when `errors` is empty
    std::vector<BookImportRow> rows;  // the rows that would become books, each with its number
    std::uint64_t valid_count = 0;
    std::uint64_t skipped_count = 0;  // rows left out because their number is already registered
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

struct BookImportResult {
    std::uint64_t created_count = 0;
    std::string message;
};

// Judges the rows against the stored numbers and numbers those without one under `prefix` (as
// stored in the setting; trimmed and upper-cased here). Changes nothing.
Result<BookImportPreview> preview_book_import(sql::Database& db, std::vector<BookImportRow> rows,
                                              std::string_view prefix);

// Writes the preview's rows on the shelf with `today` ("%Y-%m-%d") as their registration day, in one
// immediate transaction; refused whole when any number has been registered since the preview.
Result<BookImportResult> apply_book_import(sql::Database& db, const BookImportPreview& preview,
                                           std::string_view today);

// The rows as book inputs in their stored form, or the first failing row's sentence.
Result<std::vector<BookInput>> validate_book_import_rows(const std::vector<BookImportRow>& rows);

// The text the token seals: the accepted rows, then every stored number in byte order.
std::string book_import_listing(const std::vector<BookImportRow>& accepted, std::vector<std::string> existing);


// An independent full copy, for the slot that keeps the preview between the two commands.
BookImportPreview clone_book_import_preview(const BookImportPreview& preview);

Json to_json(const BookImportRow& row);
Json to_json(const BookImportPreview& preview);
Json to_json(BookImportPreview&& preview);  // moves the texts out
Json to_json(const BookImportResult& result);

}  // namespace sorvek
