/*
 * Puts a student in the queue for a title as a row with status 'Bekliyor'. The trimmed ISBN is
 * checked before the database is touched; the student check, the duplicate check and the insert
 * then share one transaction. Opening it as immediate takes the write lock up front, so no other
 * writer can add the same reservation between the count and the insert.
 */
#include "circulation/reservation.h"

#include "circulation/desk_lookups.h"
#include "calendar/stored_day.h"
#include "common/unicode_text.h"

namespace sorvek {

namespace {

// COUNT(*) yields a row even when nothing matches, so a missing row is a read failure and not a
// zero. Rows with another status are ignored, so an earlier reservation that is no longer waiting
// does not block a new one.
Status check_not_waiting(sql::Database& db, std::int64_t student_id, std::string_view isbn) {
    constexpr const char* kUnreadable = "Rezervasyon bilgisi okunamadı.";
    auto st = db.prepare(
        "SELECT COUNT(*) FROM Rezervasyonlar WHERE isbn = ?1 AND ogrenci_id = ?2 AND durum = 'Bekliyor'");
    if (!st) return fail(kUnreadable);
    st->bind(1, isbn).bind(2, student_id);
    auto row = st->step();
    if (!row || !*row) return fail(kUnreadable);
    auto count = st->int64(0);
    if (!count) return fail(kUnreadable);
    if (*count > 0) return fail("Bu okuyucunun kitap için zaten aktif rezervasyonu var.");
    return {};
}

}  // namespace

Result<CirculationResult> reserve_book(sql::Database& db, std::int64_t student_id, std::string_view isbn,
                                       CalendarDate today) {
    const std::string_view trimmed = trim_unicode_whitespace(isbn);
    if (trimmed.empty()) return fail("ISBN bulunmadığı için rezervasyon oluşturulamaz.");

    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Rezervasyon işlemi başlatılamadı.");
    auto student = load_active_student(db, student_id);
    if (!student) return fail(std::move(student.error()));
    if (auto ok = check_not_waiting(db, student_id, trimmed); !ok) return fail(std::move(ok.error()));

    auto insert = db.prepare(
        "INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih, durum) VALUES (?1, ?2, ?3, 'Bekliyor')");
    if (!insert) return fail("Rezervasyon oluşturulamadı.");
    // Binds the same trimmed text the duplicate check used; storing the raw input would let " 978"
    // and "978" pass as different titles.
    insert->bind(1, trimmed).bind(2, student_id).bind(3, format_stored_day(today));
    if (!insert->run()) return fail("Rezervasyon oluşturulamadı.");

    CirculationResult result;
    result.code = "reservation_complete";
    result.message = student->first_name + " " + student->last_name + " için rezervasyon oluşturuldu.";
    // The commit comes last, so the success result is handed out only once the row is stored.
    if (!tx->commit()) return fail("Rezervasyon kaydedilemedi.");
    return result;
}

}  // namespace sorvek
