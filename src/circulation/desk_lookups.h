// The lending desk's reads of one book, one active student and the head of a title's
// reservation queue, with the two records the page receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// The desk view of one book.
struct BookMatch {
    std::string book_id;  // the inventory number, also the barcode
    std::string isbn;     // "" when none
    std::string title;
    std::string author;   // "" when none
    std::string shelf;    // "" when none
    std::string status;   // "Rafta", "OduncVerildi", "Kayıp", or "Bilinmiyor" when the row has none
};

// The desk view of one active student.
struct StudentChoice {
    std::int64_t student_id = 0;
    std::string school_number;
    std::string school_unit;  // "Genel" when none
    std::string first_name;
    std::string last_name;
    std::string class_name;   // "" when none
};

// The head of a reservation queue.
struct WaitingReservation {
    std::int64_t reservation_id = 0;
    std::int64_t student_id = 0;
    std::string student_name;  // first and last name joined by one blank
};

Json to_json(const BookMatch& book);
Json to_json(const StudentChoice& student);

// The columns of BookMatch, looked up by the exact inventory number (?1).
inline constexpr std::string_view kDeskBookQuery =
    "SELECT kitap_id, COALESCE(isbn, ''), kitap_adi, COALESCE(yazar, ''), COALESCE(raf_no, ''), "
    "COALESCE(durum, 'Bilinmiyor') FROM Kitaplar WHERE kitap_id = ?1";

// The desk's active-student condition on the student table (alias-free, so it fits both reads):
// status Aktif or none, not moved out ("MEZUN" and "NAK" in the class), not graduated or
// anonymised by the marks of the school number. SQLite's UPPER folds ASCII only, as intended.
#define SORVEK_DESK_ACTIVE_STUDENT(alias)                                                          \
    "COALESCE(" alias "durum, 'Aktif') = 'Aktif' AND NOT (UPPER(COALESCE(" alias                   \
    "sinif,'')) LIKE '%MEZUN%' AND UPPER(COALESCE(" alias "sinif,'')) LIKE '%NAK%') AND UPPER(" alias \
    "okul_no) NOT LIKE '%-MEZUN-%' AND UPPER(" alias "okul_no) NOT LIKE '%SILINDI%'"

// The current row of a statement whose columns are those of kDeskBookQuery.
sql::Expected<BookMatch> read_book_match(const sql::Statement& st);
// The current row of a statement with the six StudentChoice columns.
sql::Expected<StudentChoice> read_student_choice(const sql::Statement& st);

// The book with this inventory number (used unchanged), or its sentence.
Result<BookMatch> load_desk_book(sql::Database& db, std::string_view book_id);

// The student when still active at the desk, or its sentence.
Result<StudentChoice> load_active_student(sql::Database& db, std::int64_t student_id);

// The oldest waiting reservation of an active student for this exact ISBN text. Reservations of
// students who are no longer active are passed over: nothing ever ends them, and they would
// otherwise hold every copy of the title for good.
Result<std::optional<WaitingReservation>> first_waiting_reservation(sql::Database& db, std::string_view isbn);

}  // namespace sorvek
