/*
 * Applies an administrator's penalty or payment to a student, or wipes the student's debt and
 * suspension, and logs either in the discipline register. Both entry points take the write lock
 * first, then load the student's current state, work from those figures, update the student row,
 * insert the register row and commit last. A failed step returns its own sentence before the
 * commit is reached, so the student row, the cash box and the register change together. The cash
 * balance is shared with other desk operations, which is why it too is read under the lock.
 */
#include "circulation/discipline.h"

#include <cmath>

#include "calendar/stored_day.h"
#include "circulation/cash_box.h"
#include "circulation/circulation_result.h"
#include "common/unicode_text.h"

namespace sorvek {

namespace {

// The transaction takes the write lock before the student is read: a fine a return commits in
// the meantime is then part of the debt this action starts from, never overwritten by it.
Result<sql::Transaction> begin_immediate(sql::Database& db, const char* sentence) {
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail(sentence);
    return std::move(*tx);
}

// SQLite supplies the local date and time as sortable text, the column the register is later
// ordered by. The caller passes the failure sentence, which serves for both preparing and running
// the insert.
Status add_register_row(sql::Database& db, std::int64_t student_id, std::string_view kind, std::string_view note,
                        std::int64_t xp_value, double money_value, const char* sentence) {
    auto st = db.prepare(
        "INSERT INTO DisiplinKayitlari (ogrenci_id, islem_tarihi, islem_tipi, aciklama, xp_degeri, tl_degeri)\n"
        "VALUES (?1, datetime('now', 'localtime'), ?2, ?3, ?4, ?5)");
    if (!st) return fail(sentence);
    st->bind(1, student_id).bind(2, kind).bind(3, note).bind(4, xp_value).bind(5, money_value);
    if (!st->run()) return fail(sentence);
    return {};
}

// A description made only of whitespace counts as missing, so the register row gets the fallback
// text instead of a blank note; otherwise the trimmed text is stored.
std::string note_or(std::string_view description, const char* fallback) {
    const auto trimmed = trim_unicode_whitespace(description);
    return trimmed.empty() ? std::string(fallback) : std::string(trimmed);
}

}  // namespace

// A missing id and a student whose status is not 'Aktif' give the same answer, while a NULL status
// counts as active. NULL debt and points read as 0. Both callers run this inside their
// transaction, so the figures cannot go stale before the update.
Result<PenaltyState> load_student_penalty_state(sql::Database& db, std::int64_t student_id) {
    constexpr const char* kUnreadable = "Öğrencinin ceza bilgileri okunamadı.";
    auto st = db.prepare(
        "SELECT COALESCE(ceza_borcu, 0), COALESCE(xp, 0), mahrumiyet_bitis\n"
        "FROM Ogrenciler WHERE ogrenci_id=?1 AND COALESCE(durum, 'Aktif')='Aktif'");
    if (!st) return fail(kUnreadable);
    st->bind(1, student_id);
    auto row = st->step();
    if (!row) return fail(kUnreadable);
    if (!*row) return fail("Aktif öğrenci bulunamadı.");
    auto debt = st->real(0);
    auto xp = st->int64(1);
    auto end = st->optional_text(2);
    // This tests whether the columns could be read. A suspension end can be read successfully and
    // still hold no value, which means no suspension is stored.
    if (!debt || !xp || !end) return fail(kUnreadable);
    return PenaltyState{*debt, *xp, std::move(*end)};
}

// The parts keep a fixed order whatever the caller combines: payment 20, no points and 3 days give
// "Ödeme Alındı + Uzaklaştırma". The register listing recognises payments by searching this text
// for "Ödeme", so rewording that part would change the listing's payment flag. With all three
// values at zero the result is empty, which the caller rules out beforehand.
std::string discipline_action_kind(double payment, std::int64_t xp_penalty, std::int64_t suspension_days) {
    std::string kind;
    auto add = [&](const char* part) {
        if (!kind.empty()) kind += " + ";
        kind += part;
    };
    if (payment > 0) add("Ödeme Alındı");
    if (xp_penalty > 0) add("XP Silindi");
    if (suspension_days > 0) add("Uzaklaştırma");
    return kind;
}

// Input is checked before the lock is taken, so a bad request never holds up other writers. New
// debt, points, suspension end and cash are all worked out before the first write; the writes then
// follow in the order student, cash box, register.
Result<DisciplineResult> apply_discipline(sql::Database& db, std::int64_t student_id, const DisciplineInput& input,
                                          CalendarDate today) {
    // -0.0 passes as 0: it is neither below nor above zero.
    if (!std::isfinite(input.payment) || input.payment < 0 || input.xp_penalty < 0 || input.suspension_days < 0)
        return fail("Ceza ve ödeme değerleri negatif olamaz.");
    // A call with nothing to do is refused here, since it would otherwise add a register row with
    // an empty kind.
    if (input.payment == 0 && input.xp_penalty == 0 && input.suspension_days == 0)
        return fail("Nakit, XP veya mahrumiyet için en az bir değer girin.");

    auto tx = begin_immediate(db, "Disiplin işlemi başlatılamadı.");
    if (!tx) return fail(std::move(tx.error()));
    auto state = load_student_penalty_state(db, student_id);
    if (!state) return fail(std::move(state.error()));
    // The small tolerance absorbs floating-point rounding: with a debt of 10, a payment of 10.0005
    // passes and 10.01 is refused.
    if (input.payment > state->debt + 0.001)
        return fail("Tahsilat güncel " + format_amount_point(state->debt) + " TL borcu aşamaz.");

    // Read even when no money is paid, because the answer reports the cash balance in every case.
    const double balance = cash_balance_value(read_cash_balance(db));

    double debt = 0;
    // Points taken without a payment bring the debt to 0: debt 12.5, penalty 50 and payment 0
    // store 0. In the other cases the payment is subtracted, so a suspension alone leaves the debt
    // as it was. The clamp below removes the tiny negative rest that the tolerance above can
    // leave.
    if (!(input.xp_penalty > 0 && input.payment == 0)) {
        debt = state->debt - input.payment;
        if (debt < 0) debt = 0;
    }
    // Compared before subtracting, so no pair of 64-bit values can overflow.
    const std::int64_t xp = input.xp_penalty >= state->xp ? 0 : state->xp - input.xp_penalty;
    std::optional<std::string> end = state->suspension_end;
    // New days extend a suspension that is still running and do not overlap it: if today is 10
    // March and the stored end is 15 March, counting starts from 15 March. A past, missing or
    // unparsable end starts from today. With zero days this block is skipped and the stored text
    // is written back unchanged.
    if (input.suspension_days > 0) {
        CalendarDate base = today;
        if (end) {
            if (auto stored = parse_stored_day(*end); stored && *stored > today) base = *stored;
        }
        auto until = add_storable_days(base, input.suspension_days);
        if (!until) return fail("Mahrumiyet süresi desteklenen tarih aralığını aşıyor.");
        end = format_stored_day(*until);
    }
    double cash = balance;
    if (input.payment > 0) {
        cash = balance + input.payment;
        if (!std::isfinite(cash)) return fail("Tahsilat kasa bakiyesine işlenemedi.");
    }

    auto update = db.prepare("UPDATE Ogrenciler SET ceza_borcu=?1, xp=?2, mahrumiyet_bitis=?3 WHERE ogrenci_id=?4");
    if (!update) return fail("Öğrencinin ceza bilgileri güncellenemedi.");
    update->bind(1, debt).bind(2, xp).bind(3, end).bind(4, student_id);
    if (!update->run()) return fail("Öğrencinin ceza bilgileri güncellenemedi.");

    // The balance is written only when money came in, so a penalty without payment leaves the
    // stored cash value untouched.
    if (input.payment > 0) {
        if (auto ok = write_cash_balance(db, cash_balance_text(cash)); !ok) return fail(std::move(ok.error()));
    }
    const std::string kind = discipline_action_kind(input.payment, input.xp_penalty, input.suspension_days);
    // The row keeps the requested penalty and payment, not the resulting totals.
    if (auto ok = add_register_row(db, student_id, kind, note_or(input.description, "Manuel disiplin yönetimi"),
                                   input.xp_penalty, input.payment, "İşlem disiplin siciline kaydedilemedi.");
        !ok)
        return fail(std::move(ok.error()));
    if (!tx->commit()) return fail("Disiplin işlemi tamamlanamadı.");

    return DisciplineResult{debt, xp, end.value_or(""), cash, "İşlem başarıyla disiplin siciline işlendi."};
}

// Loading the state first restricts the pardon to active students and supplies the points for the
// answer. A student with no debt or suspension can be pardoned too and still gets a register row.
Result<DisciplineResult> forgive_student(sql::Database& db, std::int64_t student_id, std::string_view description) {
    auto tx = begin_immediate(db, "Af işlemi başlatılamadı.");
    if (!tx) return fail(std::move(tx.error()));
    auto state = load_student_penalty_state(db, student_id);
    if (!state) return fail(std::move(state.error()));

    auto update = db.prepare("UPDATE Ogrenciler SET ceza_borcu=0, mahrumiyet_bitis=NULL WHERE ogrenci_id=?1");
    if (!update) return fail("Öğrencinin cezaları temizlenemedi.");
    update->bind(1, student_id);
    if (!update->run()) return fail("Öğrencinin cezaları temizlenemedi.");

    // The kind is fixed and both amounts are 0, so the row shows no points or money moving.
    auto st = db.prepare(
        "INSERT INTO DisiplinKayitlari (ogrenci_id, islem_tarihi, islem_tipi, aciklama, xp_degeri, tl_degeri)\n"
        "VALUES (?1, datetime('now', 'localtime'), 'Cezalar Affedildi', ?2, 0, 0)");
    if (!st) return fail("Af işlemi disiplin siciline kaydedilemedi.");
    st->bind(1, student_id).bind(2, note_or(description, "Yönetici inisiyatifiyle affedildi"));
    if (!st->run()) return fail("Af işlemi disiplin siciline kaydedilemedi.");

    const double balance = cash_balance_value(read_cash_balance(db));
    if (!tx->commit()) return fail("Af işlemi tamamlanamadı.");
    return DisciplineResult{0, state->xp, "", balance,
                            "Öğrencinin borcu ve mahrumiyeti temizlendi; kasaya veya XP'ye dokunulmadı."};
}

}  // namespace sorvek
