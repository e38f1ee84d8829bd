/*
 * Reads Kitaplar rows into BookRecord values and writes them out as JSON. Both the single and the
 * batch look-up prepare a statement over kBookSelectList and pass its rows through read_book_row,
 * so column order is settled in one place. A step or row failure fails the whole read instead of
 * giving a shorter list.
 */
#include "books/book_record.h"

#include <array>
#include <unordered_map>

#include "books/book_text.h"

namespace sorvek {

namespace {
constexpr const char* kBookUnreadable = "Kitap bilgisi okunamadı.";
}

std::optional<BookRecord> read_book_row(const sql::Statement& st) {
    std::array<std::string, 14> fields;
    // Column numbers follow kBookSelectList and the member order of BookRecord; a new column means
    // changing the list, the struct, this count and the initialiser below together.
    for (int column = 0; column < 14; ++column) {
        auto value = st.text(column);
        if (!value || !is_valid_utf8(*value)) return std::nullopt;
        fields[static_cast<std::size_t>(column)] = std::move(*value);
    }
    auto& f = fields;
    return BookRecord{std::move(f[0]), std::move(f[1]),  std::move(f[2]),  std::move(f[3]),  std::move(f[4]),
                      std::move(f[5]), std::move(f[6]),  std::move(f[7]),  std::move(f[8]),  std::move(f[9]),
                      std::move(f[10]), std::move(f[11]), std::move(f[12]), std::move(f[13])};
}

// On false, the rows read before the failure are still in `out`, so the caller must discard them.
bool read_book_rows(sql::Statement& st, std::vector<BookRecord>& out) {
    while (true) {
        auto row = st.step();
        if (!row) return false;
        if (!*row) return true;
        auto book = read_book_row(st);
        if (!book) return false;
        out.push_back(std::move(*book));
    }
}

Result<std::optional<BookRecord>> load_book(sql::Database& db, std::string_view book_id) {
    auto st = db.prepare(std::string(kBookSelectList) + "FROM Kitaplar WHERE kitap_id = ?1");
    if (!st) return fail(kBookUnreadable);
    st->bind(1, trimmed(book_id));
    auto row = st->step();
    if (!row) return fail(kBookUnreadable);
    // No matching row is a success holding an empty optional, which callers must tell apart from a
    // failed read.
    if (!*row) return std::optional<BookRecord>();
    auto book = read_book_row(*st);
    if (!book) return fail(kBookUnreadable);
    return book;
}

std::string placeholders(std::size_t count, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        // The separator goes before every item but the first, so a count of 1 gives "?" and 0
        // gives an empty text.
        if (i) out += separator;
        out += '?';
    }
    return out;
}

Result<std::vector<BookRecord>> get_books_by_ids(sql::Database& db, const std::vector<std::string>& book_ids) {
    // Each distinct trimmed id is looked up once, in chunks of parameters; the answer is then laid
    // out in the order asked, repeats included.
    std::vector<std::string> wanted;
    // An entry starts empty and stays so when no row comes back, which is how unknown ids are
    // recognised at the end.
    std::unordered_map<std::string, std::optional<BookRecord>> found;
    for (const auto& id : book_ids) {
        auto key = trimmed(id);
        // emplace copies the key and reports true only on first sight, so " A1" and "A1" lead to
        // one look-up, and moving the key afterwards is harmless.
        if (found.emplace(key, std::nullopt).second) wanted.push_back(std::move(key));
    }
    for (std::size_t start = 0; start < wanted.size(); start += kParameterChunk) {
        // With 1200 distinct ids the chunks hold 500, 500 and 200; an empty list runs no query.
        const std::size_t count = std::min(kParameterChunk, wanted.size() - start);
        auto st = db.prepare(std::string(kBookSelectList) + "FROM Kitaplar WHERE kitap_id IN (" +
                             placeholders(count) + ")");
        if (!st) return fail(kBookUnreadable);
        for (std::size_t i = 0; i < count; ++i) st->bind(static_cast<int>(i + 1), wanted[start + i]);
        std::vector<BookRecord> rows;
        if (!read_book_rows(*st, rows)) return fail(kBookUnreadable);
        for (auto& book : rows) {
            // IN promises no row order, so each book is filed under its own number.
            auto slot = found.find(book.book_id);
            if (slot != found.end()) slot->second = std::move(book);
        }
    }
    std::vector<BookRecord> out;
    for (const auto& id : book_ids) {
        // The same trimming as in the first loop guarantees that at() finds the key.
        const auto& book = found.at(trimmed(id));
        // Copied, not moved, because a repeated id needs the same book again.
        if (book) out.push_back(*book);
    }
    return out;
}

Json to_json(const BookRecord& b) {
    Json out = Json::object();
    out["bookId"] = b.book_id;
    out["isbn"] = b.isbn;
    out["title"] = b.title;
    out["author"] = b.author;
    out["publisher"] = b.publisher;
    out["publicationYear"] = b.publication_year;
    out["category"] = b.category;
    out["translator"] = b.translator;
    out["pageCount"] = b.page_count;
    out["language"] = b.language;
    out["shelf"] = b.shelf;
    out["status"] = b.status;
    out["coverUrl"] = b.cover_url;
    out["registrationDate"] = b.registration_date;
    return out;
}

Json to_json(const std::vector<BookRecord>& books) {
    Json out = Json::array();
    for (const auto& book : books) out.push_back(to_json(book));
    return out;
}

}  // namespace sorvek
