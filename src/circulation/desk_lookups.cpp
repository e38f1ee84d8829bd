/*
 * Reads single records for the desk: a prepared statement is stepped once and its row is copied
 * into a plain struct by column position. The two row readers hand the database error upwards, and
 * the loaders replace it with a sentence for the page. A row that is not there is kept apart from
 * a read that failed, as each has its own answer.
 */
#include "circulation/desk_lookups.h"

namespace sorvek {

Json to_json(const BookMatch& book) {
    return Json{{"bookId", book.book_id}, {"isbn", book.isbn},   {"title", book.title},
                {"author", book.author},  {"shelf", book.shelf}, {"status", book.status}};
}

Json to_json(const StudentChoice& student) {
    return Json{{"studentId", student.student_id},   {"schoolNumber", student.school_number},
                {"schoolUnit", student.school_unit}, {"firstName", student.first_name},
                {"lastName", student.last_name},     {"className", student.class_name}};
}

sql::Expected<BookMatch> read_book_match(const sql::Statement& st) {
    BookMatch book;
    // Lists the fields in the column order of kDeskBookQuery. A new column must be added to the
    // query, to this array and to the loop bound together.
    std::string* fields[] = {&book.book_id, &book.isbn, &book.title, &book.author, &book.shelf, &book.status};
    for (int column = 0; column < 6; ++column) {
        auto value = st.text(column);
        if (!value) return std::unexpected(value.error());
        *fields[column] = std::move(*value);
    }
    return book;
}

sql::Expected<StudentChoice> read_student_choice(const sql::Statement& st) {
    StudentChoice student;
    auto id = st.int64(0);
    if (!id) return std::unexpected(id.error());
    student.student_id = *id;
    std::string* fields[] = {&student.school_number, &student.school_unit, &student.first_name,
                             &student.last_name, &student.class_name};
    // Column 0 was the numeric id, so the text columns start at 1 and column 1 fills fields[0],
    // the school number.
    for (int column = 1; column < 6; ++column) {
        auto value = st.text(column);
        if (!value) return std::unexpected(value.error());
        *fields[column - 1] = std::move(*value);
    }
    return student;
}

Result<BookMatch> load_desk_book(sql::Database& db, std::string_view book_id) {
    constexpr const char* kUnreadable = "Kitap bilgisi okunamadı.";
    auto st = db.prepare(kDeskBookQuery);
    if (!st) return fail(kUnreadable);
    st->bind(1, book_id);
    auto row = st->step();
    if (!row) return fail(kUnreadable);
    // Quotes the id exactly as it was looked up, which lets the desk spot a misread barcode.
    if (!*row) return fail(std::string("'").append(book_id).append("' numaralı kitap sistemde kayıtlı değil."));
    return sql::or_fail(read_book_match(*st), kUnreadable);
}

Result<StudentChoice> load_active_student(sql::Database& db, std::int64_t student_id) {
    constexpr const char* kUnreadable = "Öğrenci bilgisi okunamadı.";
    auto st = db.prepare(
        "SELECT ogrenci_id, okul_no, COALESCE(okul_birimi, 'Genel'), ad, soyad, COALESCE(sinif, '') "
        "FROM Ogrenciler WHERE ogrenci_id = ?1 AND " SORVEK_DESK_ACTIVE_STUDENT(""));
    if (!st) return fail(kUnreadable);
    st->bind(1, student_id);
    auto row = st->step();
    if (!row) return fail(kUnreadable);
    // No row can mean an unknown id as well as a student who fails the active condition; both get
    // this one sentence.
    if (!*row) return fail("Seçilen öğrenci artık aktif değil.");
    return sql::or_fail(read_student_choice(*st), kUnreadable);
}

Result<std::optional<WaitingReservation>> first_waiting_reservation(sql::Database& db, std::string_view isbn) {
    constexpr const char* kUnreadable = "Rezervasyon sırası okunamadı.";
    // The inner join also drops reservations whose student row is gone. The earliest tarih wins,
    // and within the same tarih the lower rez_id: of reservations 7 and 9 made on one day, 7 is
    // the head.
    auto st = db.prepare(
        "SELECT R.rez_id, R.ogrenci_id, O.ad || ' ' || O.soyad FROM Rezervasyonlar R "
        "JOIN Ogrenciler O ON O.ogrenci_id = R.ogrenci_id "
        "WHERE R.isbn = ?1 AND R.durum = 'Bekliyor' AND " SORVEK_DESK_ACTIVE_STUDENT("O.") " "
        "ORDER BY R.tarih, R.rez_id LIMIT 1");
    if (!st) return fail(kUnreadable);
    st->bind(1, isbn);
    auto row = st->step();
    if (!row) return fail(kUnreadable);
    // An empty optional is a successful answer meaning that nobody is waiting; callers must test
    // it separately from the error.
    if (!*row) return std::optional<WaitingReservation>{};
    auto reservation = st->int64(0);
    auto student = st->int64(1);
    auto name = st->text(2);
    if (!reservation || !student || !name) return fail(kUnreadable);
    return std::optional<WaitingReservation>{WaitingReservation{*reservation, *student, std::move(*name)}};
}

}  // namespace sorvek
