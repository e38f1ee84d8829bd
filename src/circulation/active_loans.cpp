/*
 * Lists a student's unreturned loans with one joined query and turns each row into a record that
 * can be sent as JSON. Any unreadable row fails the whole list, so a caller never gets part of it.
 */
#include "circulation/active_loans.h"

namespace sorvek {

Json to_json(const ActiveLoan& loan) {
    return Json{{"loanId", loan.loan_id},
                {"bookId", loan.book_id},
                {"title", loan.title},
                {"dueDate", loan.due_date},
                {"renewalCount", loan.renewal_count}};
}

// A loan is open while its return date is NULL. A NULL student status counts as active, as does a
// NULL renewal count as 0. The inner joins drop loans whose book or student row is missing. The
// loan id settles equal due days, which keeps the order stable.
Result<std::vector<ActiveLoan>> active_student_loans(sql::Database& db, std::int64_t student_id) {
    constexpr const char* kRowUnreadable = "Aktif ödünç sonuçları okunamadı.";
    // Only the status is tested here, unlike the desk's full active-student condition.
    auto st = db.prepare(
        "SELECT O.islem_id, O.kitap_id, K.kitap_adi, O.son_teslim_tarihi, COALESCE(O.uzatma_sayisi, 0) "
        "FROM Odunc_Islemleri O JOIN Kitaplar K ON K.kitap_id = O.kitap_id "
        "JOIN Ogrenciler S ON S.ogrenci_id = O.ogrenci_id "
        "WHERE O.ogrenci_id = ?1 AND O.teslim_tarihi IS NULL AND COALESCE(S.durum, 'Aktif') = 'Aktif' "
        "ORDER BY O.son_teslim_tarihi, O.islem_id");
    if (!st) return fail("Aktif ödünç sorgusu hazırlanamadı.");
    st->bind(1, student_id);
    std::vector<ActiveLoan> loans;
    // The flag separates a query that fails on its first step from one that breaks off later, as
    // each has its own message.
    for (bool first = true;; first = false) {
        auto row = st->step();
        if (!row) return fail(first ? "Aktif ödünçler okunamadı." : kRowUnreadable);
        if (!*row) break;
        auto loan_id = st->int64(0);
        auto book_id = st->text(1);
        auto title = st->text(2);
        auto due = st->text(3);
        auto renewals = st->int64(4);
        if (!loan_id || !book_id || !title || !due || !renewals) return fail(kRowUnreadable);
        loans.push_back(ActiveLoan{*loan_id, std::move(*book_id), std::move(*title), std::move(*due), *renewals});
    }
    return loans;
}

}  // namespace sorvek
