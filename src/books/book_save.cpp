/*
 * Writes single rows of Kitaplar. Registrations, edits and copies all pass through
 * save_inventory_book, which checks the input, takes the write lock, inserts or edits, reads the
 * row back and commits last, so an error on the way returns before the commit. An edit may carry
 * its bibliographic data on to other rows with the same ISBN inside that same transaction.
 * Deletion goes its own way with a lookup and one DELETE. Failures come back as Turkish sentences
 * meant for display.
 */
#include "books/book_save.h"

#include <sqlite3.h>

#include <vector>

#include "books/book_input.h"
#include "books/book_text.h"
#include "books/isbn.h"

namespace sorvek {

namespace {

// A new row starts with the fixed status 'Rafta', so the 14 columns take only 13 parameters. After
// durum the numbers run one behind the column position: kapak_url is column 13 but takes ?12.
constexpr std::string_view kInsertBook =
    "INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, yayinevi, baski_yili, kategori, cevirmen, "
    "sayfa_sayisi, dil, raf_no, durum, kapak_url, kayit_tarihi) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'Rafta', ?12, ?13)";

// The positions here must match the numbers in kInsertBook; a parameter inserted in the middle
// there shifts every later bind here.
void bind_new_book(sql::Statement& st, const BookInput& b, std::string_view today) {
    st.bind(1, b.book_id).bind(2, b.isbn).bind(3, b.title).bind(4, b.author).bind(5, b.publisher);
    st.bind(6, b.publication_year).bind(7, b.category).bind(8, b.translator).bind(9, b.page_count);
    st.bind(10, b.language).bind(11, b.shelf).bind(12, b.cover_url).bind(13, today);
}

Status insert_book(sql::Database& db, const BookInput& book, std::string_view today) {
    auto st = db.prepare(kInsertBook);
    if (!st) return fail("Kitap kaydedilemedi.");
    bind_new_book(*st, book, today);
    if (!st->run()) {
        // SQLite keeps one error code per connection and later calls overwrite it, so this
        // question has to come straight after the failed run.
        if (is_primary_key_violation(db)) return fail("Bu demirbaş barkodu zaten kayıtlı.");
        return fail("Kitap kaydedilemedi.");
    }
    return {};
}

// Keeps three outcomes apart: a step that failed, no such row, and a row. COALESCE lets a book
// without an ISBN read as empty text instead of NULL.
Result<std::string> read_stored_isbn(sql::Database& db, const std::string& book_id) {
    auto st = db.prepare("SELECT COALESCE(isbn, '') FROM Kitaplar WHERE kitap_id = ?1");
    if (!st) return fail("Güncellenecek kitap okunamadı.");
    st->bind(1, book_id);
    auto row = st->step();
    if (!row) return fail("Güncellenecek kitap okunamadı.");
    if (!*row) return fail("Güncellenecek kitap bulunamadı.");
    auto isbn = st->text(0);
    if (!isbn) return fail("Güncellenecek kitap okunamadı.");
    return std::move(*isbn);
}

// durum and kayit_tarihi are left out of the SET list, so an edit keeps the loan status and the
// registration date. An UPDATE that matches no row still succeeds in SQLite; edit_book therefore
// relies on read_stored_isbn to detect a missing book first.
Status update_book(sql::Database& db, const BookInput& b, const std::string& book_id) {
    auto st = db.prepare(
        "UPDATE Kitaplar SET isbn = ?1, kitap_adi = ?2, yazar = ?3, yayinevi = ?4, baski_yili = ?5, "
        "kategori = ?6, cevirmen = ?7, sayfa_sayisi = ?8, dil = ?9, raf_no = ?10, kapak_url = ?11 "
        "WHERE kitap_id = ?12");
    if (!st) return fail("Kitap güncellenemedi.");
    st->bind(1, b.isbn).bind(2, b.title).bind(3, b.author).bind(4, b.publisher).bind(5, b.publication_year);
    st->bind(6, b.category).bind(7, b.translator).bind(8, b.page_count).bind(9, b.language);
    st->bind(10, b.shelf).bind(11, b.cover_url).bind(12, book_id);
    if (!st->run()) return fail("Kitap güncellenemedi.");
    return {};
}

// The other copies whose stored ISBN normalises to `isbn` exactly (an ISBN-10 of the same book is
// another text, so not a copy here). A row that cannot be read as text is passed over; a failure
// to step fails the sync, so that it never reports success over copies it did not see.
Result<std::vector<std::string>> collect_same_isbn_copy_ids(sql::Database& db, const std::string& edited_id,
                                                            const std::string& isbn) {
    constexpr const char* unreadable = "Aynı ISBN'li kopyalar okunamadı.";
    // The normalising is done in C++, so SQL can only leave out the edited row and each other row
    // has to be fetched and compared.
    auto st = db.prepare("SELECT kitap_id, COALESCE(isbn, '') FROM Kitaplar WHERE kitap_id != ?1");
    if (!st) return fail(unreadable);
    st->bind(1, edited_id);
    std::vector<std::string> ids;
    while (true) {
        auto row = st->step();
        if (!row) return fail(unreadable);
        if (!*row) return ids;
        auto id = st->text(0);
        auto stored = st->text(1);
        if (!id || !stored) continue;
        // Only the stored side is normalised here; `isbn` must arrive in normalised form, which
        // the comparison in edit_book has established.
        if (normalize_isbn(*stored) == isbn) ids.push_back(std::move(*id));
    }
}

// Copies keep their own shelf, status, registration date and ISBN spelling, as none of these is in
// the SET list. The ids are gathered in full before the first UPDATE, so the table is not changed
// under a running SELECT. The count returned leaves out the edited book.
Result<std::uint64_t> sync_isbn_copies(sql::Database& db, const BookInput& b) {
    auto ids = collect_same_isbn_copy_ids(db, b.book_id, b.isbn);
    if (!ids) return fail(ids.error());
    auto st = db.prepare(
        "UPDATE Kitaplar SET kitap_adi = ?1, yazar = ?2, yayinevi = ?3, baski_yili = ?4, kategori = ?5, "
        "cevirmen = ?6, sayfa_sayisi = ?7, dil = ?8, kapak_url = ?9 WHERE kitap_id = ?10");
    if (!st) return fail("Kopya künye bilgileri güncellenemedi.");
    for (const auto& id : *ids) {
        st->bind(1, b.title).bind(2, b.author).bind(3, b.publisher).bind(4, b.publication_year);
        st->bind(5, b.category).bind(6, b.translator).bind(7, b.page_count).bind(8, b.language);
        st->bind(9, b.cover_url).bind(10, id);
        if (!st->run()) return fail("Kopya künye bilgileri güncellenemedi.");
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next id needs this.
        st->reset();
    }
    return ids->size();
}

// Edit mode inside the transaction: the update, then the copy sync when the edit kept the ISBN.
Result<std::uint64_t> edit_book(sql::Database& db, const BookInput& book, bool sync) {
    // Must come before the update: afterwards the row holds the new ISBN and a changed one could
    // no longer be noticed.
    auto stored_isbn = read_stored_isbn(db, book.book_id);
    if (!stored_isbn) return fail(stored_isbn.error());
    if (auto updated = update_book(db, book, book.book_id); !updated) return fail(updated.error());
    // An empty ISBN has to stop here, or every book without one would count as a copy of this
    // book. When the edit changes the ISBN, neither the copies of the old number nor those of the
    // new one are touched.
    if (!sync || book.isbn.empty() || normalize_isbn(*stored_isbn) != book.isbn) return 0;
    return sync_isbn_copies(db, book);
}

}  // namespace

// The extended code tells a primary-key clash from other constraint failures, which share the same
// basic code. The open check comes first so that a closed database yields false without its raw
// handle being used.
bool is_primary_key_violation(sql::Database& db) {
    return db.is_open() && sqlite3_extended_errcode(db.raw()) == SQLITE_CONSTRAINT_PRIMARYKEY;
}

Result<BookSaveResult> save_inventory_book(sql::Database& db, const std::optional<std::string>& selected_book_id,
                                           BookInput input, bool sync_isbn_copies, std::string_view today) {
    // Checked before the transaction begins, so rejected input does not take the write lock.
    // `input` is moved from here on; use `book`.
    auto valid = validate_book_input(std::move(input));
    if (!valid) return fail(valid.error());
    const BookInput& book = *valid;

    // Only the selected number is trimmed here, and the comparison is exact: " K-12 " matches a
    // book_id of K-12, while "k-12" is refused.
    const std::string selected = selected_book_id ? trimmed(*selected_book_id) : std::string();
    const bool editing = !selected.empty();
    if (editing && selected != book.book_id) return fail("Düzenleme sırasında demirbaş barkodu değiştirilemez.");

    // The write lock first: a save that read under a shared lock and then found another process's
    // write pending would be refused halfway instead of waiting for its turn.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Kitap işlemi başlatılamadı.");

    std::uint64_t synced = 0;
    if (editing) {
        auto count = edit_book(db, book, sync_isbn_copies);
        if (!count) return fail(count.error());
        synced = *count;
    } else if (auto inserted = insert_book(db, book, today); !inserted) {
        return fail(inserted.error());
    }

    // The same connection sees its own uncommitted row, so the caller gets what the table really
    // holds, and a row that cannot be read back is not committed.
    auto stored = load_book(db, book.book_id);
    if (!stored) return fail(stored.error());
    if (!*stored) return fail("Kaydedilen kitap yeniden okunamadı.");

    // A new book leaves `synced` at 0. An edit with 0 synced copies gets the short sentence, one
    // with 2 names the number.
    std::string message = !editing   ? "Kitap eklendi."
                          : synced   ? "Kitap güncellendi. Aynı ISBN'e sahip " + std::to_string(synced) +
                                           " kopyanın ortak künye bilgileri eşitlendi."
                                     : "Kitap güncellendi.";
    if (!tx->commit()) return fail("Kitap işlemi kaydedilemedi.");
    return BookSaveResult{std::move(**stored), synced, std::move(message)};
}

// Passing no selected id makes this an ordinary registration, so the copy gets status 'Rafta' and
// `today`, not the source's status and date. A number already in use is refused by the insert.
Result<BookSaveResult> create_book_copy(sql::Database& db, std::string_view source_book_id,
                                        std::string_view new_book_id, std::string_view shelf, std::string_view today) {
    auto source = load_book(db, source_book_id);
    if (!source) return fail(source.error());
    if (!*source) return fail("Kopyalanacak kitap bulunamadı.");
    const BookRecord& s = **source;
    // The values are matched to BookInput's fields by position. Many neighbours are texts, so a
    // swapped pair would still compile.
    BookInput copy{normalize_book_code(new_book_id), s.isbn, s.title, s.author, s.publisher, s.publication_year,
                   s.category, s.translator, s.page_count, s.language, normalize_book_code(shelf), s.cover_url};
    return save_inventory_book(db, std::nullopt, std::move(copy), false, today);
}

Result<std::string> delete_inventory_book(sql::Database& db, std::string_view book_id) {
    // The record is loaded first because its title is needed for the confirmation after the row is
    // gone, and its status for the more specific refusal.
    const auto id = trimmed(book_id);
    auto book = load_book(db, id);
    if (!book) return fail(book.error());
    if (!*book) return fail("Silinecek kitap bulunamadı.");
    if ((*book)->status == "OduncVerildi") return fail("Kitap şu anda ödünçte olduğu için silinemez.");
    // The loans' foreign key is the loan-history rule: a copy any loan names cannot go.
    auto st = db.prepare("DELETE FROM Kitaplar WHERE kitap_id = ?1");
    if (!st || !st->bind(1, id).run()) {
        return fail("Kitap, ilişkili işlem geçmişi bulunduğu için silinemedi. Geçmiş kayıtları korunmuştur.");
    }
    return (*book)->title + " adlı kitap silindi.";
}

Json to_json(const BookSaveResult& result) {
    Json out = Json::object();
    out["book"] = to_json(result.book);
    out["syncedCopyCount"] = result.synced_copy_count;
    out["message"] = result.message;
    return out;
}

}  // namespace sorvek
