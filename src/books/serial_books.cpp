/*
 * Stores a batch of books as one unit: either each book gets its row or none does.
 * save_serial_books fetches as many free numbers as there are inputs, validates all the books, and
 * only then begins the transaction, so an invalid book stops the batch before anything is written.
 * The returned records are built from the validated inputs, not read back from the table.
 */
#include "books/serial_books.h"

#include "books/book_input.h"
#include "books/inventory_numbers.h"

namespace sorvek {

Result<SerialBooksResult> save_serial_books(sql::Database& db, std::vector<BookInput> inputs,
                                            std::string_view prefix, std::string_view today) {
    if (inputs.empty()) return fail("Seri kayıtta en az bir kitap bulunmalıdır.");
    auto numbers = allocate_inventory_numbers(db, prefix, inputs.size());
    if (!numbers) return fail(numbers.error());

    std::vector<BookInput> books;
    books.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Replaces whatever book_id came in, and does so before validation, which therefore sees
        // the final number. Numbers follow input order: the first book gets the lowest.
        inputs[i].book_id = (*numbers)[i];
        auto valid = validate_book_input(std::move(inputs[i]));
        if (!valid) return fail(valid.error());
        books.push_back(std::move(*valid));
    }

    // An immediate transaction takes SQLite's write lock at the start, so a busy database shows up
    // here and not at the first insert.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Seri kitap işlemi başlatılamadı.");
    auto st = db.prepare(
        "INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, yayinevi, baski_yili, kategori, cevirmen, "
        "sayfa_sayisi, dil, raf_no, durum, kapak_url, kayit_tarihi) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'Rafta', ?12, ?13)");
    for (const auto& b : books) {
        sql::Done inserted;
        if (st) {
            st->bind(1, b.book_id).bind(2, b.isbn).bind(3, b.title).bind(4, b.author).bind(5, b.publisher);
            st->bind(6, b.publication_year).bind(7, b.category).bind(8, b.translator).bind(9, b.page_count);
            st->bind(10, b.language).bind(11, b.shelf).bind(12, b.cover_url).bind(13, today);
            inserted = st->run();
            // SQLite takes new bindings only after a reset, and this one statement serves the
            // whole batch.
            st->reset();
        } else {
            // A failed prepare takes the same way out as a failed insert, rollback included. The
            // message then names the first book, because the loop ends there.
            inserted = std::unexpected(st.error());
        }
        if (!inserted) {
            tx->rollback();
            return fail(b.book_id + " demirbaşlı kitap kaydedilemedi; seri paketin tamamı geri alındı: " +
                        inserted.error().message);
        }
    }
    if (!tx->commit()) return fail("Seri kitap paketi kaydedilemedi.");

    const auto count = books.size();
    return SerialBooksResult{build_saved_serial_book_records(books, today),
                             std::to_string(count) + " kitap tek işlemde kaydedildi."};
}

std::vector<BookRecord> build_saved_serial_book_records(const std::vector<BookInput>& inputs, std::string_view today) {
    std::vector<BookRecord> records;
    records.reserve(inputs.size());
    for (const auto& b : inputs) {
        // "Rafta" and `today` repeat what the INSERT writes to durum and kayit_tarihi; a change to
        // one needs the same change in the other.
        records.push_back(BookRecord{b.book_id, b.isbn, b.title, b.author, b.publisher, b.publication_year,
                                     b.category, b.translator, b.page_count, b.language, b.shelf, "Rafta",
                                     b.cover_url, std::string(today)});
    }
    return records;
}

Json to_json(const SerialBooksResult& result) {
    Json out = Json::object();
    out["books"] = to_json(result.books);
    out["message"] = result.message;
    return out;
}

}  // namespace sorvek
