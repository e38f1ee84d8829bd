/*
 * Lends one book inside a single write transaction. The student and the book are loaded first,
 * then the book status, the penalty, the quota and the reservation queue are tested in that order,
 * and the first refusal becomes the answer. Once these pass, the due day is computed and the book,
 * loan and reservation rows are written together. The tests only read; the writes sit in one
 * helper that relies on the transaction its caller holds. Nothing is kept until the commit at the
 * end succeeds.
 */
#include "circulation/checkout.h"

#include "circulation/desk_lookups.h"
#include "circulation/desk_settings.h"
#include "calendar/stored_day.h"

namespace sorvek {

namespace {

constexpr const char* kDueOutOfRange = "Teslim tarihi hesaplanamadı: tarih desteklenen aralığın dışında.";

// Lets only "Rafta" through. The last sentence quotes the stored status, so a value outside the
// three named here, such as the "Bilinmiyor" that stands for a NULL status, is refused and shown
// to the desk as it is.
Status check_book_status(const BookMatch& book) {
    if (book.status == "Rafta") return {};
    if (book.status == "OduncVerildi") return fail("Bu kitap şu anda başka bir okuyucuda.");
    if (book.status == "Kayıp") return fail("Bu kitap kayıp olarak işaretli; ödünç verilemez.");
    return fail("Kitabın '" + book.status + "' durumu ödünç vermeye uygun değil.");
}

// Only the configured scenario's own test runs: a debt under "Ambargo", a running suspension
// under "Hibrit" and "Mahrumiyet".
Status check_penalty(sql::Database& db, std::int64_t student_id, CalendarDate today) {
    // With the engine off the student's debt and suspension are not even read, so unreadable
    // penalty data cannot stop a loan then.
    if (!penalty_engine_on(db)) return {};
    constexpr const char* kUnreadable = "Öğrencinin ceza bilgisi okunamadı.";
    auto st = db.prepare("SELECT COALESCE(ceza_borcu, 0), mahrumiyet_bitis FROM Ogrenciler WHERE ogrenci_id = ?1");
    if (!st) return fail(kUnreadable);
    st->bind(1, student_id);
    auto row = st->step();
    if (!row || !*row) return fail(kUnreadable);
    auto debt = st->real(0);
    auto suspension_end = st->optional_text(1);
    if (!debt || !suspension_end) return fail(kUnreadable);

    // The default "Para" matches neither test below, so under it a debt or a running suspension
    // does not refuse the loan.
    const std::string scenario = read_setting_or_default(db, "ceza_senaryo", "Para");
    if (scenario == "Ambargo" && *debt > 0) {
        return fail("Öğrencinin ödenmemiş " + format_amount_point(*debt) + " TL borcu var; kitap alamaz.");
    }
    if ((scenario == "Hibrit" || scenario == "Mahrumiyet") && *suspension_end) {
        // The end day itself is already free: with a suspension ending on the 10th, the 9th is
        // refused and the 10th passes.
        const auto end = parse_stored_day(**suspension_end);
        if (end && today < *end) return fail("Öğrencinin kitap alma mahrumiyeti devam ediyor.");
    }
    return {};
}

// Counts the student's open loans whatever day they were issued; a returned loan has a
// teslim_tarihi and drops out of the count.
Status check_quota(sql::Database& db, std::int64_t student_id) {
    const std::int64_t limit = read_desk_integer(db, "gunluk_kitap_limiti", 2, 1);
    constexpr const char* kUnreadable = "Aktif kitap kotası okunamadı.";
    auto st = db.prepare("SELECT COUNT(*) FROM Odunc_Islemleri WHERE ogrenci_id = ?1 AND teslim_tarihi IS NULL");
    if (!st) return fail(kUnreadable);
    st->bind(1, student_id);
    auto row = st->step();
    if (!row || !*row) return fail(kUnreadable);
    auto count = st->int64(0);
    if (!count) return fail(kUnreadable);
    // The loan being asked for is not in the count yet, hence >=. With the default limit of 2, a
    // student holding one book passes and a student holding two is refused.
    if (*count >= limit) return fail("Öğrenci aktif kitap kotasını doldurdu; önce bir kitabı iade etmelidir.");
    return {};
}

// Only the head of the queue may take the title. A student waiting in second place is refused like
// one with no reservation, and an empty queue lets anyone pass.
Status check_queue(sql::Database& db, std::int64_t student_id, const std::string& isbn) {
    auto head = first_waiting_reservation(db, isbn);
    if (!head) return fail(std::move(head.error()));
    if (*head && (*head)->student_id != student_id) {
        return fail("Bu kitap " + (*head)->student_name + " adına rezerve edilmiştir; başkasına verilemez.");
    }
    return {};
}

// Makes the three writes of a loan and needs the caller's open transaction: when a later write
// fails, the earlier ones must disappear with it, or the book would be marked as lent without a
// loan row.
Status lend(sql::Database& db, std::int64_t student_id, const BookMatch& book, CalendarDate today,
            CalendarDate due) {
    // The old status is part of the condition, so the row changes only if the book is still on the
    // shelf at this moment.
    auto status = db.prepare("UPDATE Kitaplar SET durum = ?1 WHERE kitap_id = ?2 AND durum = ?3");
    if (!status) return fail("Kitap durumu güncellenemedi.");
    status->bind(1, "OduncVerildi").bind(2, book.book_id).bind(3, "Rafta");
    if (!status->run()) return fail("Kitap durumu güncellenemedi.");
    // Must be read before the next statement runs, because the change count belongs to the latest
    // write.
    if (db.changes() != 1) return fail("Kitabın durumu başka bir işlem tarafından değiştirildi.");

    auto loan = db.prepare(
        "INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi) VALUES (?1, ?2, ?3, ?4)");
    if (!loan) return fail("Ödünç kaydı oluşturulamadı.");
    loan->bind(1, book.book_id).bind(2, student_id).bind(3, format_stored_day(today)).bind(4, format_stored_day(due));
    if (!loan->run()) return fail("Ödünç kaydı oluşturulamadı.");

    // A student without a reservation is the normal case, so zero changed rows is no failure here.
    // The queue test has already made sure that nobody else is first in line.
    auto reservation = db.prepare(
        "UPDATE Rezervasyonlar SET durum = 'Tamamlandi' WHERE ogrenci_id = ?1 AND isbn = ?2 AND durum = 'Bekliyor'");
    if (!reservation) return fail("Rezervasyon kaydı tamamlanamadı.");
    reservation->bind(1, student_id).bind(2, book.isbn);
    if (!reservation->run()) return fail("Rezervasyon kaydı tamamlanamadı.");
    return {};
}

}  // namespace

Result<CalendarDate> desk_due_date(const SchoolCalendar& calendar, CalendarDate from, std::int64_t loan_days) {
    auto due = compute_due_date(calendar, from, loan_days);
    if (!due) return fail(std::move(due.error()));
    // Tested here so that a day outside the range is refused before lend turns it into stored
    // text.
    if (!is_storable_day(*due)) return fail(kDueOutOfRange);
    return *due;
}

Result<CirculationResult> checkout_book(sql::Database& db, std::int64_t student_id, std::string_view book_id,
                                        CalendarDate today) {
    // An immediate transaction takes SQLite's write lock before the first read, so no other
    // connection can change the quota, the queue or the book between the tests and the writes.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Ödünç işlemi başlatılamadı; veritabanı kullanımda olabilir.");

    auto student = load_active_student(db, student_id);
    if (!student) return fail(std::move(student.error()));
    auto book = load_desk_book(db, book_id);
    if (!book) return fail(std::move(book.error()));
    if (auto ok = check_book_status(*book); !ok) return fail(std::move(ok.error()));
    if (auto ok = check_penalty(db, student_id, today); !ok) return fail(std::move(ok.error()));
    if (auto ok = check_quota(db, student_id); !ok) return fail(std::move(ok.error()));
    if (auto ok = check_queue(db, student_id, book->isbn); !ok) return fail(std::move(ok.error()));

    const std::int64_t loan_days = read_desk_integer(db, "odunc_gun_sayisi", 15, 1);
    auto calendar = load_school_calendar(db);
    if (!calendar) return fail(std::move(calendar.error()));
    auto due = desk_due_date(*calendar, today, loan_days);
    if (!due) return fail(std::move(due.error()));
    if (auto ok = lend(db, student_id, *book, today, *due); !ok) return fail(std::move(ok.error()));

    CirculationResult result;
    result.code = "checkout_complete";
    result.message = book->title + " adlı kitap " + student->first_name + " " + student->last_name +
                     " adlı öğrenciye verildi. Son teslim tarihi " + format_dotted_date(*due) + ".";
    result.due_date = format_stored_day(*due);
    // The answer is built beforehand but handed out only after the commit, so the desk never reads
    // a success sentence for a loan that was not saved.
    if (!tx->commit()) return fail("Ödünç işlemi kaydedilemedi.");
    return result;
}

}  // namespace sorvek
