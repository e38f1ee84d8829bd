/*
 * Gathers the home view's figures through small read helpers and turns the finished state into
 * JSON. The cash balance is read first, then a table of counting statements is worked through,
 * then the two lists are filled. The first failure ends the whole read with its own sentence, so a
 * half-filled state is not returned. Both lists share one reader that runs the statement and
 * leaves the row layout to a mapping function.
 */
#include "circulation/dashboard.h"

#include <array>
#include <optional>

#include "circulation/desk_settings.h"
#include "common/unicode_text.h"

namespace sorvek {

namespace {

// 0 when the row is missing, NULL or not a number; a negative balance is passed on.
Result<double> read_cash_balance(sql::Database& db) {
    auto st = db.prepare("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'");
    if (!st) return fail("Kasa bakiyesi okunamadı.");
    auto row = st->step();
    if (!row) return fail("Kasa bakiyesi okunamadı.");
    if (!*row) return 0.0;
    auto text = st->optional_text(0);
    // A value that cannot be read as text counts as 0 just like NULL; only a failing prepare or
    // step is reported as an error.
    if (!text || !*text) return 0.0;
    return parse_setting_decimal(**text).value_or(0.0);
}

// One counting statement, with today's day as ?1 when it has a parameter.
Result<std::int64_t> count_rows(sql::Database& db, std::string_view query, std::string_view today,
                                const char* failed) {
    auto st = db.prepare(query);
    if (!st) return fail(failed);
    // Callers hand over the day with any query; it is bound only where the text holds ?1, since
    // some of the counts have no parameter.
    if (query.find("?1") != std::string_view::npos) st->bind(1, today);
    auto row = st->step();
    // A COUNT(*) without grouping yields exactly one row, so a missing row is treated as a failure
    // and not as 0.
    if (!row || !*row) return fail(failed);
    return sql::or_fail(st->int64(0), failed);
}

// The error sentences of one list, by stage: preparing, the first step, and later steps or rows
// that cannot be mapped. Callers fill it by position, so the order of the fields matters.
struct ListSentences {
    const char* prepare;
    const char* start;
    const char* rows;
};

// Runs a list statement and maps each row; the first step failing is the query not starting.
template <class Row, class Map>
Result<std::vector<Row>> read_list(sql::Database& db, std::string_view query, std::string_view today,
                                   const ListSentences& sentences, Map map) {
    auto st = db.prepare(query);
    if (!st) return fail(sentences.prepare);
    if (query.find("?1") != std::string_view::npos) st->bind(1, today);
    std::vector<Row> rows;
    // SQLite does its work while stepping, so an error on the first step means the query never got
    // going, while one on the third step means rows were already arriving. A result without rows
    // ends on the first step and gives an empty list.
    for (bool first = true;; first = false) {
        auto row = st->step();
        if (!row) return fail(first ? sentences.start : sentences.rows);
        if (!*row) break;
        auto mapped = map(*st);
        if (!mapped) return fail(sentences.rows);
        rows.push_back(std::move(*mapped));
    }
    return rows;
}

// The texts of the row's columns, in order, or none when one is not text.
template <std::size_t N>
std::optional<std::array<std::string, N>> texts(const sql::Statement& st) {
    // N must not exceed the number of columns the statement selects, because the column index
    // simply runs from 0 to N - 1.
    std::array<std::string, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        auto value = st.text(static_cast<int>(i));
        if (!value) return std::nullopt;
        out[i] = std::move(*value);
    }
    return out;
}

// Depends on three matching orders: the columns of kOverdueCalls, the indexes here and the fields
// of OverdueCall. All of them are strings, so a swapped pair would still compile and show up under
// the wrong key.
std::optional<OverdueCall> map_overdue_call_row(const sql::Statement& st) {
    auto t = texts<7>(st);
    if (!t) return std::nullopt;
    auto& c = *t;
    // The query joins the names with a blank, so a missing student arrives as " " and trimming
    // makes it "". A missing last name likewise leaves no trailing blank.
    return OverdueCall{std::string(trim_unicode_whitespace(c[0])), std::move(c[1]), std::move(c[2]), std::move(c[3]),
                       std::move(c[4]), std::move(c[5]), std::move(c[6])};
}

// Follows the column order of kRecentMovements, where the title comes first and the student's name
// second, unlike the overdue list.
std::optional<RecentMovement> map_recent_movement_row(const sql::Statement& st) {
    auto t = texts<5>(st);
    if (!t) return std::nullopt;
    auto& c = *t;
    return RecentMovement{std::move(c[0]), std::string(trim_unicode_whitespace(c[1])), std::move(c[2]),
                          std::move(c[3]), std::move(c[4])};
}

// The left joins keep a loan in the list when its student or book row is gone. A book due today is
// not overdue yet because the comparison is strict. The oldest due day comes first, and the loan
// id settles ties so the ten rows stay the same between reads.
constexpr std::string_view kOverdueCalls =
    "SELECT COALESCE(S.ad, '') || ' ' || COALESCE(S.soyad, ''), COALESCE(S.okul_no, ''), COALESCE(S.sinif, ''), "
    "O.kitap_id, COALESCE(K.kitap_adi, 'Silinmiş Kitap'), O.alis_tarihi, O.son_teslim_tarihi "
    "FROM Odunc_Islemleri O LEFT JOIN Ogrenciler S ON S.ogrenci_id = O.ogrenci_id "
    "LEFT JOIN Kitaplar K ON K.kitap_id = O.kitap_id "
    "WHERE O.teslim_tarihi IS NULL AND O.son_teslim_tarihi < ?1 ORDER BY O.son_teslim_tarihi, O.islem_id LIMIT 10";

// Each loan gives one row, not two: once returned it appears only as a return on its return day,
// and its issue is no longer listed. For loans with the same day the higher id comes first.
constexpr std::string_view kRecentMovements =
    "SELECT COALESCE(K.kitap_adi, 'Silinmiş Kitap'), COALESCE(S.ad, '') || ' ' || COALESCE(S.soyad, ''), "
    "COALESCE(S.sinif, ''), COALESCE(O.teslim_tarihi, O.alis_tarihi), "
    "CASE WHEN O.teslim_tarihi IS NULL THEN 'Ödünç Verildi' ELSE 'İade Alındı' END "
    "FROM Odunc_Islemleri O LEFT JOIN Ogrenciler S ON S.ogrenci_id = O.ogrenci_id "
    "LEFT JOIN Kitaplar K ON K.kitap_id = O.kitap_id "
    "ORDER BY COALESCE(O.teslim_tarihi, O.alis_tarihi) DESC, O.islem_id DESC LIMIT 15";

}  // namespace

Json to_json(const DashboardState& state) {
    // Started as arrays so that a list without rows is sent as [] and not as null.
    Json calls = Json::array();
    for (const auto& c : state.overdue_calls) {
        calls.push_back(Json{{"studentName", c.student_name}, {"schoolNumber", c.school_number},
                             {"className", c.class_name},     {"bookId", c.book_id},
                             {"title", c.title},              {"loanDate", c.loan_date},
                             {"dueDate", c.due_date}});
    }
    Json movements = Json::array();
    for (const auto& m : state.recent_movements) {
        movements.push_back(Json{{"title", m.title},
                                 {"studentName", m.student_name},
                                 {"className", m.class_name},
                                 {"movementDate", m.movement_date},
                                 {"status", m.status}});
    }
    return Json{{"totalBooks", state.total_books},
                {"availableBooks", state.available_books},
                {"activeStudents", state.active_students},
                {"activeLoans", state.active_loans},
                {"overdueLoans", state.overdue_loans},
                {"dueToday", state.due_today},
                {"pendingReservations", state.pending_reservations},
                {"cashBalance", state.cash_balance},
                {"overdueCalls", std::move(calls)},
                {"recentMovements", std::move(movements)}};
}

Result<DashboardState> dashboard_state(sql::Database& db, std::string_view today) {
    DashboardState state;
    auto cash = read_cash_balance(db);
    if (!cash) return fail(std::move(cash.error()));
    state.cash_balance = *cash;

    // Ties a counting statement to the field it fills and to the sentence used when it fails, so a
    // new figure needs only a field, a table row and its JSON key.
    struct Count {
        std::int64_t* target;
        std::string_view query;
        const char* failed;
    };
    constexpr const char* kSummary = "Günlük kütüphane özeti okunamadı.";
    // The targets point into the local state, which must therefore stay in place until the loop is
    // done. The table order also decides which sentence appears when several counts would fail:
    // the overdue count is tried first.
    const Count counts[] = {
        {&state.overdue_loans,
         "SELECT COUNT(*) FROM Odunc_Islemleri WHERE teslim_tarihi IS NULL AND son_teslim_tarihi < ?1",
         "Geciken kitap sayısı okunamadı."},
        {&state.due_today,
         "SELECT COUNT(*) FROM Odunc_Islemleri WHERE teslim_tarihi IS NULL AND son_teslim_tarihi = ?1",
         "Bugün iade edilecek kitap sayısı okunamadı."},
        {&state.total_books, "SELECT COUNT(*) FROM Kitaplar", kSummary},
        {&state.available_books, "SELECT COUNT(*) FROM Kitaplar WHERE durum = 'Rafta'", kSummary},
        {&state.active_students, "SELECT COUNT(*) FROM Ogrenciler WHERE COALESCE(durum, 'Aktif') = 'Aktif'", kSummary},
        {&state.active_loans, "SELECT COUNT(*) FROM Odunc_Islemleri WHERE teslim_tarihi IS NULL", kSummary},
        {&state.pending_reservations, "SELECT COUNT(*) FROM Rezervasyonlar WHERE durum = 'Bekliyor'", kSummary},
    };
    for (const Count& count : counts) {
        auto value = count_rows(db, count.query, today, count.failed);
        if (!value) return fail(std::move(value.error()));
        *count.target = *value;
    }

    auto calls = read_list<OverdueCall>(db, kOverdueCalls, today,
                                        {"Gecikmiş son çağrı sorgusu hazırlanamadı.", "Gecikmiş son çağrılar okunamadı.",
                                         "Gecikmiş son çağrı satırları okunamadı."},
                                        map_overdue_call_row);
    if (!calls) return fail(std::move(calls.error()));
    state.overdue_calls = std::move(*calls);

    // This query has no ?1, so the day passed along is not bound.
    auto movements = read_list<RecentMovement>(
        db, kRecentMovements, today,
        {"Son hareket sorgusu hazırlanamadı.", "Son hareketler okunamadı.", "Son hareket satırları okunamadı."},
        map_recent_movement_row);
    if (!movements) return fail(std::move(movements.error()));
    state.recent_movements = std::move(*movements);
    return state;
}

}  // namespace sorvek
