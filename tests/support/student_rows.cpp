/*
 * Writes student and loan rows with bound parameters and reads single values back. Local wrappers
 * turn each failed prepare, run or missing row into an exception carrying the message or the
 * query, so the public functions need no result checks for those steps.
 */
#include "support/student_rows.h"

#include <stdexcept>

namespace sorvek::test {

namespace {

sql::Statement prepare(sql::Database& db, const std::string& text) {
    auto st = db.prepare(text);
    if (!st) throw std::runtime_error("prepare failed: " + st.error().message);
    return std::move(*st);
}

void run(sql::Statement& st) {
    if (auto done = st.run(); !done) throw std::runtime_error("statement failed: " + done.error().message);
}

// Returns the statement already standing on its first row, so callers read columns without
// stepping again. Further rows are ignored.
sql::Statement single_row(sql::Database& db, const std::string& query) {
    auto st = prepare(db, query);
    auto row = st.step();
    if (!row || !*row) throw std::runtime_error("no row: " + query);
    return st;
}

}  // namespace

std::int64_t insert_student(sql::Database& db, const StudentRow& r) {
    auto st = prepare(db,
                      "INSERT INTO Ogrenciler (ogrenci_id, okul_no, okul_birimi, ad, soyad, sinif, veli_telefon, "
                      "ceza_borcu, mahrumiyet_bitis, durum, xp, okunan_kitap_sayisi, rozetler) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    // The numbers follow the column list above, and an absent id is bound as NULL so that SQLite
    // can assign one.
    st.bind(1, r.id).bind(2, r.number).bind(3, r.unit).bind(4, r.first_name).bind(5, r.last_name);
    st.bind(6, r.class_name).bind(7, r.phone).bind(8, r.debt).bind(9, r.suspension_until);
    st.bind(10, r.status).bind(11, r.xp).bind(12, r.books_read).bind(13, r.badges);
    run(st);
    // The rowid equals ogrenci_id as long as that column is the table's INTEGER PRIMARY KEY.
    return db.last_insert_rowid();
}

void insert_loan(sql::Database& db, std::int64_t student_id, const std::string& book_id,
                 std::optional<std::string> returned_on) {
    // OR IGNORE keeps a book that is already there, title included, so several loans can name the
    // same one.
    auto book = prepare(db, "INSERT OR IGNORE INTO Kitaplar (kitap_id, kitap_adi) VALUES (?1, 'Kitap')");
    book.bind(1, book_id);
    run(book);
    auto loan = prepare(db,
                        "INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, "
                        "teslim_tarihi) VALUES (?1, ?2, '2026-01-05', '2026-01-20', ?3)");
    // The book comes first here, unlike in the parameter list. Without a return date teslim_tarihi
    // is NULL, which marks the loan as open.
    loan.bind(1, book_id).bind(2, student_id).bind(3, returned_on);
    run(loan);
}

std::int64_t query_integer(sql::Database& db, const std::string& query) {
    auto st = single_row(db, query);
    auto value = st.int64(0);
    if (!value) throw std::runtime_error("not an integer: " + query);
    return *value;
}

std::string query_text(sql::Database& db, const std::string& query) {
    auto st = single_row(db, query);
    auto value = st.optional_text(0);
    if (!value) throw std::runtime_error("not a text: " + query);
    // Two layers: the outer result fails on a value that is not text, while the inner optional is
    // empty for NULL.
    return value->value_or("<NULL>");
}

}  // namespace sorvek::test
