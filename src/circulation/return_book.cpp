/*
 * Takes a book back inside one immediate transaction and branches on the status of the book. A
 * lost book only changes status; a lent one goes through its open loan: penalty, closing,
 * shelving, reward, then the name of the next waiting student. The loan is closed before the
 * reward is decided, because the first-return check counts closed loans of the season. The steps
 * pass failures upwards, and the commit is reached only when all of them succeeded, so a fine is
 * never kept without the matching closed loan.
 */
#include "circulation/return_book.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "circulation/badges.h"
#include "circulation/desk_lookups.h"
#include "circulation/desk_settings.h"
#include "calendar/stored_day.h"

namespace sorvek {

namespace {

constexpr const char* kStatusChanged = "Kitap durumu başka bir işlem tarafından değiştirildi.";
// The lowest int64 value, passed as the bound for badge thresholds: no setting can lie below it,
// so zero and negative thresholds are not cut off by the bound.
constexpr std::int64_t kNoMinimum = std::numeric_limits<std::int64_t>::min();

// The due day stays as stored text and is parsed only when a penalty is worked out, so with the
// penalty engine off a text that is no date does not stop the return.
struct OpenLoan {
    std::int64_t loan_id = 0;
    std::int64_t borrower = 0;
    std::string due_day;
};

// The default value, zero points and no badge, is the answer for a repeated return in the same
// season.
struct Reward {
    std::int64_t xp = 0;
    std::optional<std::string> badge;
};

// The newest open loan of the book.
Result<OpenLoan> load_open_loan(sql::Database& db, std::string_view book_id) {
    constexpr const char* kUnreadable = "Aktif ödünç kaydı okunamadı.";
    auto st = db.prepare(
        "SELECT islem_id, ogrenci_id, son_teslim_tarihi FROM Odunc_Islemleri "
        "WHERE kitap_id = ?1 AND teslim_tarihi IS NULL ORDER BY islem_id DESC LIMIT 1");
    if (!st) return fail(kUnreadable);
    st->bind(1, book_id);
    auto row = st->step();
    if (!row) return fail(kUnreadable);
    // Having no row is reported apart from a read error: the book is marked as lent but no loan
    // backs it, and the return stops instead of shelving it without a borrower.
    if (!*row) return fail("Kitap ödünçte görünüyor ancak aktif ödünç kaydı bulunamadı.");
    auto loan_id = st->int64(0);
    auto borrower = st->int64(1);
    auto due = st->text(2);
    if (!loan_id || !borrower || !due) return fail(kUnreadable);
    return OpenLoan{*loan_id, *borrower, std::move(*due)};
}

// Changes the status only if it is still `from`. The old value sits in the WHERE clause, so a book
// whose status has moved on matches no row, changes() gives 0 and the caller gets kStatusChanged
// instead of overwriting the newer status. `failed` is the message for a database error.
Status set_status_if(sql::Database& db, std::string_view book_id, std::string_view from, std::string_view to,
                     const char* failed) {
    auto st = db.prepare("UPDATE Kitaplar SET durum = ?1 WHERE kitap_id = ?2 AND durum = ?3");
    if (!st) return fail(failed);
    st->bind(1, to).bind(2, book_id).bind(3, from);
    if (!st->run()) return fail(failed);
    if (db.changes() != 1) return fail(kStatusChanged);
    return {};
}

// A suspension still running is extended from its end; otherwise it starts today. An end that
// cannot be read counts as none.
CalendarDate suspension_start(sql::Database& db, std::int64_t borrower, CalendarDate today) {
    auto st = db.prepare("SELECT mahrumiyet_bitis FROM Ogrenciler WHERE ogrenci_id = ?1");
    if (!st) return today;
    st->bind(1, borrower);
    auto row = st->step();
    if (!row || !*row) return today;
    // Two layers: the outer optional is empty when the column cannot be read, the inner one when
    // it is NULL. Both mean there is no suspension to extend.
    auto end_text = st->optional_text(0);
    if (!end_text || !*end_text) return today;
    const auto end = parse_stored_day(**end_text);
    // An end equal to today or earlier gives today. With today 10 March, an end of 20 March is
    // kept, while one of 5 March is replaced by 10 March.
    return end && *end > today ? *end : today;
}

// Adds to the debt already there. NULL plus a number is NULL in SQL, so without COALESCE the first
// fine of a student with no stored debt would vanish.
Status add_fine(sql::Database& db, std::int64_t borrower, double fine) {
    constexpr const char* kFailed = "Gecikme borcu uygulanamadı.";
    auto st = db.prepare("UPDATE Ogrenciler SET ceza_borcu = COALESCE(ceza_borcu, 0) + ?1 WHERE ogrenci_id = ?2");
    if (!st) return fail(kFailed);
    st->bind(1, fine).bind(2, borrower);
    if (!st->run()) return fail(kFailed);
    return {};
}

// Counts the days from suspension_start, so penalties add up instead of overlapping. For 5 days
// and today 10 March, a student already suspended until 20 March gets 25 March, one without a
// suspension 15 March. An end outside the storable range fails, and with it the whole return.
Status extend_suspension(sql::Database& db, std::int64_t borrower, std::int64_t days, CalendarDate today) {
    const auto end = add_storable_days(suspension_start(db, borrower, today), days);
    if (!end) return fail("Mahrumiyet süresi hesaplanamadı: tarih desteklenen aralığın dışında.");
    constexpr const char* kFailed = "Mahrumiyet süresi uygulanamadı.";
    auto st = db.prepare("UPDATE Ogrenciler SET mahrumiyet_bitis = ?1 WHERE ogrenci_id = ?2");
    if (!st) return fail(kFailed);
    st->bind(1, format_stored_day(*end)).bind(2, borrower);
    if (!st->run()) return fail(kFailed);
    return {};
}

// Writes the history row for a penalty that the two functions above have already applied; it
// changes no balance itself. `days` is the chargeable lateness after tolerance, and `fine` is 0
// for a pure suspension.
Status record_penalty(sql::Database& db, std::int64_t borrower, CalendarDate today, std::int64_t days,
                      std::int64_t suspension_days, double fine) {
    std::string description = "Geciken Kitap İadesi (" + std::to_string(days) + " Gün)";
    // Four days under "Hibrit" read "Geciken Kitap İadesi (4 Gün) + 4 Gün Uzaklaştırma"; without a
    // suspension the part from the plus sign on is left out.
    if (suspension_days > 0) description.append(" + ").append(std::to_string(suspension_days)).append(" Gün Uzaklaştırma");
    constexpr const char* kFailed = "Disiplin kaydı oluşturulamadı.";
    auto st = db.prepare(
        "INSERT INTO DisiplinKayitlari (ogrenci_id, islem_tarihi, islem_tipi, aciklama, xp_degeri, tl_degeri) "
        "VALUES (?1, ?2, 'Otomatik Ceza', ?3, 0, ?4)");
    if (!st) return fail(kFailed);
    // The day is stored with a midnight time, as in "2024-03-10 00:00:00". parse_stored_day
    // refuses such text because of what follows the day.
    st->bind(1, borrower).bind(2, format_stored_day(today) + " 00:00:00").bind(3, description).bind(4, fine);
    if (!st->run()) return fail(kFailed);
    return {};
}

// Late days beyond the tolerance cost what the scenario says: a fine, a suspension, or both.
Status apply_late_penalty(sql::Database& db, const OpenLoan& loan, CalendarDate today) {
    auto calendar = load_school_calendar(db);
    if (!calendar) return fail(std::move(calendar.error()));
    const auto due = parse_stored_day(loan.due_day);
    if (!due) return fail("Ödünç kaydındaki tarih geçersiz.");
    const std::int64_t late = count_late_days(*calendar, *due, today);
    // The tolerance is subtracted, not just used as a limit: 5 late days with a tolerance of 2 are
    // charged as 3, and 2 late days as none. An early or punctual return ends here too.
    const std::int64_t days = late - read_desk_integer(db, "ceza_tolerans_gun", 0, 0);
    if (days <= 0) return {};

    const std::string scenario = read_setting_or_default(db, "ceza_senaryo", "Para");
    // A rate that cannot be parsed counts as 1.0. A negative one becomes 0, since add_fine would
    // otherwise lower the debt of a late borrower.
    double daily = parse_setting_decimal(read_setting_or_default(db, "ceza_gunluk_bedel", "1.0")).value_or(1.0);
    if (daily < 0) daily = 0;
    // "Para" and "Ambargo" only fine, "Mahrumiyet" only suspends, "Hibrit" does both. For 3 days
    // at 2.5 a day, "Hibrit" gives a fine of 7.5 and 3 days of suspension. Any other text sets
    // neither flag, so the return goes through without a penalty.
    const bool fines = scenario == "Para" || scenario == "Ambargo" || scenario == "Hibrit";
    const bool suspends = scenario == "Hibrit" || scenario == "Mahrumiyet";
    const double fine = fines ? daily * static_cast<double>(days) : 0.0;
    const std::int64_t suspension_days = suspends ? days : 0;

    if (fine > 0) {
        // A very large rate can push the product to infinity, which would swallow every later sum
        // on the debt.
        if (!std::isfinite(fine)) return fail("Gecikme borcu uygulanamadı.");
        if (auto ok = add_fine(db, loan.borrower, fine); !ok) return ok;
    }
    if (suspension_days > 0) {
        if (auto ok = extend_suspension(db, loan.borrower, suspension_days, today); !ok) return ok;
    }
    // Nothing is recorded when nothing was applied, for example under "Para" with a rate of 0.
    if (fine > 0 || suspension_days > 0) return record_penalty(db, loan.borrower, today, days, suspension_days, fine);
    return {};
}

// Repeats the open-loan condition in the UPDATE, so a loan can be closed only once and its return
// day is never overwritten. The season written here is the one current at the return, not at the
// issue, and is_first_return_in_season relies on it.
Status close_loan(sql::Database& db, const OpenLoan& loan, CalendarDate today, std::int64_t season) {
    auto st = db.prepare(
        "UPDATE Odunc_Islemleri SET teslim_tarihi = ?1, oyunlastirma_sezonu = ?2 "
        "WHERE islem_id = ?3 AND teslim_tarihi IS NULL");
    if (!st) return fail("Ödünç kaydı kapatılamadı.");
    st->bind(1, format_stored_day(today)).bind(2, season).bind(3, loan.loan_id);
    if (!st->run()) return fail("Ödünç kaydı kapatılamadı.");
    if (db.changes() != 1) return fail("Ödünç kaydı başka bir işlem tarafından değiştirildi.");
    return {};
}

// The loan just closed is counted, so exactly one closed loan means a first return.
Result<bool> is_first_return_in_season(sql::Database& db, std::int64_t borrower, std::string_view book_id,
                                       std::int64_t season) {
    constexpr const char* kUnreadable = "Oyunlaştırma geçmişi okunamadı.";
    auto st = db.prepare(
        "SELECT COUNT(*) FROM Odunc_Islemleri WHERE ogrenci_id = ?1 AND kitap_id = ?2 "
        "AND teslim_tarihi IS NOT NULL AND oyunlastirma_sezonu = ?3");
    if (!st) return fail(kUnreadable);
    st->bind(1, borrower).bind(2, book_id).bind(3, season);
    auto row = st->step();
    if (!row || !*row) return fail(kUnreadable);
    auto count = st->int64(0);
    if (!count) return fail(kUnreadable);
    // After the first return the count is 1 and the reward is due; a second loan of the same book
    // by the same student in that season makes it 2 and earns nothing. A new season number starts
    // the count again.
    return *count == 1;
}

// Reads the student's totals, works out the new ones in memory and writes points, book count and
// badges in a single UPDATE, so the three cannot drift apart. It does not check whether a reward
// is due; the caller must have done so, as each call adds a book.
Result<Reward> grant_reading_reward(sql::Database& db, std::int64_t borrower) {
    const std::int64_t points = read_desk_integer(db, "okuma_xp_puani", 50, 0);
    constexpr const char* kUnreadable = "Öğrencinin oyunlaştırma bilgisi okunamadı.";
    // Totals still NULL count as 0 and as an empty badge text, so a student's first reward needs
    // no special case.
    auto st = db.prepare(
        "SELECT COALESCE(xp, 0), COALESCE(okunan_kitap_sayisi, 0), COALESCE(rozetler, '') "
        "FROM Ogrenciler WHERE ogrenci_id = ?1");
    if (!st) return fail(kUnreadable);
    st->bind(1, borrower);
    auto row = st->step();
    if (!row || !*row) return fail(kUnreadable);
    auto xp = st->int64(0);
    auto books_read = st->int64(1);
    auto badges = st->text(2);
    if (!xp || !books_read || !badges) return fail(kUnreadable);

    BadgeThresholds thresholds;
    thresholds.bronze = read_desk_integer(db, "bronz_rozet_esigi", 3, kNoMinimum);
    thresholds.silver = read_desk_integer(db, "gumus_rozet_esigi", 10, kNoMinimum);
    thresholds.gold = read_desk_integer(db, "altin_rozet_esigi", 25, kNoMinimum);
    thresholds.diamond = read_desk_integer(db, "elmas_rozet_esigi", 50, kNoMinimum);

    constexpr const char* kNotSaved = "Oyunlaştırma sonucu kaydedilemedi.";
    std::int64_t new_count = 0;
    std::int64_t new_xp = 0;
    // Both sums are checked before anything is written: signed overflow is undefined in C++, and a
    // wrapped total would replace a valid one.
    if (__builtin_add_overflow(*books_read, 1, &new_count) || __builtin_add_overflow(*xp, points, &new_xp)) {
        return fail(kNotSaved);
    }
    // The badge is chosen from the count that includes this book: with 2 books read before,
    // new_count is 3 and meets the default bronze threshold on this return, not on the next.
    Reward reward{points, choose_new_badge(new_count, *badges, thresholds)};
    const std::string new_badges = reward.badge ? append_badge(*badges, *reward.badge) : *badges;

    auto update = db.prepare("UPDATE Ogrenciler SET xp = ?1, okunan_kitap_sayisi = ?2, rozetler = ?3 WHERE ogrenci_id = ?4");
    if (!update) return fail(kNotSaved);
    update->bind(1, new_xp).bind(2, new_count).bind(3, new_badges).bind(4, borrower);
    if (!update->run()) return fail(kNotSaved);
    return reward;
}

// Only the first sentence is fixed. Points, badge and next reservation are each added when
// present, so a repeated return with nobody waiting gives just the confirmation.
std::string return_message(const std::string& title, const Reward& reward,
                           const std::optional<WaitingReservation>& next) {
    std::string message = title + " adlı kitap başarıyla iade alındı.";
    if (reward.xp > 0) message.append(" ").append(std::to_string(reward.xp)).append(" deneyim puanı kazanıldı.");
    if (reward.badge) message += " Yeni rozet: " + *reward.badge + ".";
    if (next) message += " Sıradaki rezervasyon: " + next->student_name + ".";
    return message;
}

// Runs the whole return of a lent book and must be called inside the caller's transaction, since
// it writes in several steps and neither commits nor undoes them.
Result<CirculationResult> take_back_loan(sql::Database& db, const BookMatch& book, CalendarDate today) {
    auto loan = load_open_loan(db, book.book_id);
    if (!loan) return fail(std::move(loan.error()));
    if (penalty_engine_on(db)) {
        if (auto ok = apply_late_penalty(db, *loan, today); !ok) return fail(std::move(ok.error()));
    }
    // Read once and used for both closing and counting; two different values would make the count
    // miss the loan just closed.
    const std::int64_t season = read_desk_integer(db, "oyunlastirma_sezonu", 1, 1);
    if (auto ok = close_loan(db, *loan, today, season); !ok) return fail(std::move(ok.error()));
    // The book must still be "OduncVerildi" at this point; otherwise the update matches nothing
    // and the return fails, closed loan included.
    if (auto ok = set_status_if(db, book.book_id, "OduncVerildi", "Rafta", "Kitap rafa alınamadı."); !ok) {
        return fail(std::move(ok.error()));
    }

    Reward reward;
    auto first = is_first_return_in_season(db, loan->borrower, book.book_id, season);
    if (!first) return fail(std::move(first.error()));
    if (*first) {
        auto granted = grant_reading_reward(db, loan->borrower);
        if (!granted) return fail(std::move(granted.error()));
        reward = std::move(*granted);
    }

    // A failed lookup fails the return, while nobody waiting is a normal answer, an empty optional
    // within the result. The reservation is only named in the answer; its status is not set here.
    auto next = first_waiting_reservation(db, book.isbn);
    if (!next) return fail(std::move(next.error()));

    CirculationResult result;
    result.code = "return_complete";
    result.message = return_message(book.title, reward, *next);
    result.xp_awarded = reward.xp;
    result.new_badge = reward.badge;
    if (*next) result.next_reservation = (*next)->student_name;
    return result;
}

}  // namespace

Result<CirculationResult> return_book(sql::Database& db, std::string_view book_id, CalendarDate today) {
    // The transaction opens before the book is read, so the status that picks the branch cannot be
    // changed by another writer before the updates.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("İade işlemi başlatılamadı; veritabanı kullanımda olabilir.");
    auto book = load_desk_book(db, book_id);
    if (!book) return fail(std::move(book.error()));

    Result<CirculationResult> result;
    if (book->status == "Rafta") return fail("Bu kitap zaten rafta görünüyor; iade alınamaz.");
    if (book->status == "Kayıp") {
        // Finding a lost book touches the status alone: no penalty is worked out and no reward is
        // given on this path.
        if (auto ok = set_status_if(db, book->book_id, "Kayıp", "Rafta", "Kayıp kitap rafa alınamadı."); !ok) {
            return fail(std::move(ok.error()));
        }
        result = CirculationResult{"lost_book_found", book->title + " bulundu ve yeniden rafa alındı.", {}, 0, {}, {}};
    } else if (book->status == "OduncVerildi") {
        result = take_back_loan(db, *book, today);
        // Leaves with the error before the commit, so a penalty written by an earlier step is not
        // kept.
        if (!result) return result;
    } else {
        return fail("Kitabın '" + book->status + "' durumu iadeye uygun değil.");
    }
    if (!tx->commit()) return fail("İade işlemi kaydedilemedi.");
    return result;
}

}  // namespace sorvek
