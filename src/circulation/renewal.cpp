/*
 * Extends an open loan by one loan period, if the student is active, the renewal limit is not
 * reached and no other student is first in the reservation queue. All checks, settings and the
 * update run in one transaction under the write lock, so the decision and the stored date rest on
 * the same data. The new date is counted from the loan's current due date, not from today.
 */
#include "circulation/renewal.h"

#include "circulation/checkout.h"
#include "circulation/desk_lookups.h"
#include "circulation/desk_settings.h"
#include "calendar/stored_day.h"

namespace sorvek {

namespace {

// What one renewal needs from the loan and its book. The renewal count also serves as the expected
// value when the update is stored.
struct OpenLoan {
    std::string due_day;
    std::int64_t renewals = 0;
    std::string isbn;
    std::string title;
};

// A book without an ISBN reads as the empty text, as at checkout, so its loan can be renewed.
Result<OpenLoan> load_open_loan(sql::Database& db, std::int64_t loan_id, std::int64_t student_id) {
    constexpr const char* kUnreadable = "Ödünç kaydı okunamadı.";
    auto st = db.prepare(
        "SELECT O.son_teslim_tarihi, COALESCE(O.uzatma_sayisi, 0), COALESCE(K.isbn, ''), K.kitap_adi "
        "FROM Odunc_Islemleri O JOIN Kitaplar K ON K.kitap_id = O.kitap_id "
        "WHERE O.islem_id = ?1 AND O.ogrenci_id = ?2 AND O.teslim_tarihi IS NULL");
    if (!st) return fail(kUnreadable);
    st->bind(1, loan_id).bind(2, student_id);
    auto row = st->step();
    if (!row) return fail(kUnreadable);
    // The query needs the loan id and the student id to match and the return date to be NULL, so a
    // returned loan and another student's loan get the same sentence.
    if (!*row) return fail("Kitap zaten iade edilmiş veya aktif işlem bulunamadı.");
    auto due = st->text(0);
    auto renewals = st->int64(1);
    auto isbn = st->text(2);
    auto title = st->text(3);
    if (!due || !renewals || !isbn || !title) return fail(kUnreadable);
    return OpenLoan{std::move(*due), *renewals, std::move(*isbn), std::move(*title)};
}

// Conditional on the loan being still open with the count that was read; a count stored as NULL
// reads as 0 here too, so such a loan is not mistaken for one changed by another operation.
Status store_renewal(sql::Database& db, std::int64_t loan_id, std::int64_t student_id, const OpenLoan& loan,
                     CalendarDate new_due) {
    auto st = db.prepare(
        "UPDATE Odunc_Islemleri SET son_teslim_tarihi = ?1, uzatma_sayisi = COALESCE(uzatma_sayisi, 0) + 1 "
        "WHERE islem_id = ?2 AND ogrenci_id = ?3 AND teslim_tarihi IS NULL AND COALESCE(uzatma_sayisi, 0) = ?4");
    if (!st) return fail("Uzatma kaydedilemedi.");
    st->bind(1, format_stored_day(new_due)).bind(2, loan_id).bind(3, student_id).bind(4, loan.renewals);
    if (!st->run()) return fail("Uzatma kaydedilemedi.");
    // With 1 renewal read, the update matches only while the count is still 1 and then stores 2.
    // No matching row means the loan changed in between, and the renewal is refused.
    if (db.changes() != 1) return fail("Ödünç kaydı başka bir işlem tarafından değiştirildi.");
    return {};
}

}  // namespace

Result<CirculationResult> renew_book(sql::Database& db, std::int64_t loan_id, std::int64_t student_id) {
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Uzatma işlemi başlatılamadı.");

    auto student = load_active_student(db, student_id);
    if (!student) return fail(std::move(student.error()));
    auto loan = load_open_loan(db, loan_id, student_id);
    if (!loan) return fail(std::move(loan.error()));

    // The limit falls back to 1 and is raised to at least 0. A limit of 1 allows a loan's first
    // renewal and refuses the second; 0 refuses them all, since a count of 0 already reaches it.
    const std::int64_t limit = read_desk_integer(db, "uzatma_limiti", 1, 0);
    if (loan->renewals >= limit) return fail("Kitabın uzatma hakkı dolmuştur. Limit: " + std::to_string(limit) + ".");

    auto head = first_waiting_reservation(db, loan->isbn);
    if (!head) return fail(std::move(head.error()));
    // Only the first waiting reservation matters. If it belongs to the borrower, the renewal goes
    // ahead.
    if (*head && (*head)->student_id != student_id) {
        return fail("Kitap " + (*head)->student_name + " adına rezerve edildiği için süresi uzatılamaz.");
    }

    // The period falls back to 15 days and is at least 1, so a stored 0 or negative number cannot
    // request an empty extension.
    const std::int64_t loan_days = read_desk_integer(db, "odunc_gun_sayisi", 15, 1);
    const auto current_due = parse_stored_day(loan->due_day);
    // A stored due date that cannot be parsed stops the renewal, because there is no day to count
    // from.
    if (!current_due) return fail("Ödünç kaydındaki tarih geçersiz.");
    // A holiday list that does not parse fails the renewal instead of giving a date that ignores
    // the holidays.
    auto calendar = load_school_calendar(db);
    if (!calendar) return fail(std::move(calendar.error()));
    auto new_due = desk_due_date(*calendar, *current_due, loan_days);
    if (!new_due) return fail(std::move(new_due.error()));
    if (auto ok = store_renewal(db, loan_id, student_id, *loan, *new_due); !ok) return fail(std::move(ok.error()));

    // The same new date appears twice: dotted in the sentence for people and in the stored form in
    // due_date. The result is returned only after the commit succeeds.
    CirculationResult result;
    result.code = "renewal_complete";
    result.message = loan->title + " adlı kitabın süresi " + format_dotted_date(*new_due) + " tarihine kadar uzatıldı.";
    result.due_date = format_stored_day(*new_due);
    if (!tx->commit()) return fail("Uzatma işlemi kaydedilemedi.");
    return result;
}

}  // namespace sorvek
