// The read model of the catalogue: one row of Kitaplar as a BookRecord, read with one fixed
// select list, and the single-book read by inventory number.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

struct BookRecord {
    std::string book_id, isbn, title, author, publisher, publication_year, category, translator,
        page_count, language, shelf, status, cover_url, registration_date;
};

// The fourteen select expressions every book query uses, in BookRecord order; NULLs read as ""
// (status as "Bilinmiyor"), except kitap_id and kitap_adi, which have no fallback.
inline constexpr std::string_view kBookSelectList =
    "SELECT kitap_id, COALESCE(isbn, ''), kitap_adi, COALESCE(yazar, ''), COALESCE(yayinevi, ''), "
    "COALESCE(baski_yili, ''), COALESCE(kategori, ''), COALESCE(cevirmen, ''), "
    "COALESCE(sayfa_sayisi, ''), COALESCE(dil, ''), COALESCE(raf_no, ''), "
    "COALESCE(durum, 'Bilinmiyor'), COALESCE(kapak_url, ''), COALESCE(kayit_tarihi, '') ";

// The current row of a statement over kBookSelectList; none when a column is not valid UTF-8 text.
std::optional<BookRecord> read_book_row(const sql::Statement& statement);

// Steps the statement to its end, reading every row; false on the first step or row failure.
bool read_book_rows(sql::Statement& statement, std::vector<BookRecord>& out);

// The book whose kitap_id equals the trimmed number exactly; none when there is no such book.
Result<std::optional<BookRecord>> load_book(sql::Database& db, std::string_view book_id);

// The books of `book_ids` in the given order: unknown ids left out, repeated ids repeated.
Result<std::vector<BookRecord>> get_books_by_ids(sql::Database& db, const std::vector<std::string>& book_ids);

// SQLite 3.15 refuses statements with more than 999 parameters; id lists go in chunks of this size.
inline constexpr std::size_t kParameterChunk = 500;

// "?,?,?" (or "?, ?, ?" with a separator of ", ") for `count` parameters.
std::string placeholders(std::size_t count, std::string_view separator = ",");

Json to_json(const BookRecord& book);
Json to_json(const std::vector<BookRecord>& books);

}  // namespace sorvek
