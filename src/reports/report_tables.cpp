/*
 * Runs the library's reports and answers each as a table of finished texts. Most kinds are entries
 * of one list that holds query, headers, cell types and error sentences: get_report finds the
 * entry, run_kind prepares its query and binds the day, read_rows steps through the result and
 * read_cell makes each text. The discipline history has its own path, because one stored amount is
 * spread over two columns, but it shares the stepping. Any failure ends the report with a sentence
 * for its stage, and the rows read so far are dropped.
 */
#include "reports/report_tables.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace sorvek {

namespace {

// How a column becomes its cell: text (NULL gives ""), a whole number stored as an integer, or an
// amount of money.
enum class Cell { text, integer, money };

// One sentence for each stage at which a report can fail. The function that prepares the statement
// uses the first, read_rows the other two.
struct Sentences {
    const char* prepare;  // the statement cannot be prepared
    const char* start;    // the parameters cannot be bound or the query cannot start
    const char* row;      // a row cannot be stepped or a cell cannot be read
};

// Headers, cells and the query's SELECT list belong together by position, and the length of
// `cells` decides how many columns are read. A new column therefore has to be added in all three
// places, or texts end up under the wrong header.
struct ReportKind {
    std::string_view kind;
    const char* title;
    const char* unit;
    std::vector<std::string> headers;
    const char* query;
    // True for the queries that contain ?1. SQLite reports an error when a parameter that the
    // statement does not have is bound.
    bool binds_today;
    std::vector<Cell> cells;
    Sentences sentences;
};

// Days are compared as "%Y-%m-%d" texts, which sort like dates. The comparison is strict: a loan
// due on 2025-09-10 belongs to due_today on that day and is overdue from 2025-09-11. A missing due
// day compares as NULL and is in neither list.
constexpr const char* kOverdueQuery =
    "SELECT O.ad, O.soyad, COALESCE(O.sinif, ''), K.kitap_adi, "
    "I.son_teslim_tarihi "
    "FROM Odunc_Islemleri I "
    "JOIN Kitaplar K ON I.kitap_id = K.kitap_id "
    "JOIN Ogrenciler O ON I.ogrenci_id = O.ogrenci_id "
    "WHERE I.teslim_tarihi IS NULL AND I.son_teslim_tarihi < ?1 "
    "ORDER BY I.son_teslim_tarihi, O.sinif, O.ad, O.soyad";

// due_today and active_loans differ only in the condition; active_loans binds today too, with no
// effect on the rows: every open loan, overdue ones included.
constexpr const char* kDueTodayQuery =
    "SELECT K.kitap_adi, O.ad, O.soyad, COALESCE(O.sinif, ''), "
    "I.alis_tarihi, I.son_teslim_tarihi "
    "FROM Odunc_Islemleri I "
    "JOIN Kitaplar K ON I.kitap_id = K.kitap_id "
    "JOIN Ogrenciler O ON I.ogrenci_id = O.ogrenci_id "
    "WHERE I.teslim_tarihi IS NULL AND I.son_teslim_tarihi = ?1 "
    "ORDER BY I.son_teslim_tarihi, O.sinif, O.ad, O.soyad";

// The condition ?1 = ?1 gives the bound day a place in the statement and holds for every text. It
// does need the bind: an unbound parameter is NULL, NULL = NULL is not true, and the list would
// come out empty.
constexpr const char* kActiveLoansQuery =
    "SELECT K.kitap_adi, O.ad, O.soyad, COALESCE(O.sinif, ''), "
    "I.alis_tarihi, I.son_teslim_tarihi "
    "FROM Odunc_Islemleri I "
    "JOIN Kitaplar K ON I.kitap_id = K.kitap_id "
    "JOIN Ogrenciler O ON I.ogrenci_id = O.ogrenci_id "
    "WHERE I.teslim_tarihi IS NULL AND ?1 = ?1 "
    "ORDER BY I.son_teslim_tarihi, O.sinif, O.ad, O.soyad";

// Several copies may share an ISBN: the smallest title in byte order stands for them.
constexpr const char* kReservationsQuery =
    "SELECT COALESCE(K.kitap_adi, 'Künye bulunamadı'), R.isbn, "
    "O.ad, O.soyad, COALESCE(O.sinif, ''), R.tarih, R.durum "
    "FROM Rezervasyonlar R "
    "JOIN Ogrenciler O ON R.ogrenci_id = O.ogrenci_id "
    "LEFT JOIN (SELECT isbn, MIN(kitap_adi) AS kitap_adi FROM Kitaplar GROUP BY isbn) K "
    "ON R.isbn = K.isbn "
    "WHERE R.durum = 'Bekliyor' "
    "ORDER BY R.tarih, O.ad, O.soyad";

// The status is not tested: an archived student's debt is still owed.
constexpr const char* kPenalizedQuery =
    "SELECT O.okul_no, O.ad, O.soyad, COALESCE(O.sinif, ''), "
    "COALESCE(O.ceza_borcu, 0), COALESCE(O.mahrumiyet_bitis, '') "
    "FROM Ogrenciler O "
    "WHERE COALESCE(O.ceza_borcu, 0) > 0 "
    "OR (O.mahrumiyet_bitis IS NOT NULL AND O.mahrumiyet_bitis >= ?1) "
    "ORDER BY O.sinif, O.ad, O.soyad";

// SQL's UPPER folds ASCII letters only: "Momo" and "MOMO" are one title, "ç" and "Ç" stay apart.
constexpr const char* kPopularQuery =
    "SELECT K.kitap_adi, COALESCE(K.yazar, ''), COUNT(I.islem_id) "
    "FROM Odunc_Islemleri I "
    "JOIN Kitaplar K ON I.kitap_id = K.kitap_id "
    "GROUP BY UPPER(TRIM(K.kitap_adi)), UPPER(TRIM(COALESCE(K.yazar, ''))) "
    "ORDER BY COUNT(I.islem_id) DESC, K.kitap_adi "
    "LIMIT 100";

// Counts open and returned loans alike, but only those of students who are active now, so the sums
// can be lower than the number of loans. A class without loans has no row. Students with no class
// form one group shown as 'Belirtilmemiş'; a class stored as an empty text stays a group of its
// own.
constexpr const char* kClassStatsQuery =
    "SELECT COALESCE(O.sinif, 'Belirtilmemiş'), COUNT(I.islem_id) "
    "FROM Odunc_Islemleri I "
    "JOIN Ogrenciler O ON O.ogrenci_id = I.ogrenci_id "
    "WHERE COALESCE(O.durum, 'Aktif') = 'Aktif' "
    "GROUP BY O.sinif "
    "ORDER BY COUNT(I.islem_id) DESC, O.sinif";

// A record whose student was deleted keeps its row, with the student's cells empty.
constexpr const char* kDisciplineQuery =
    "SELECT D.islem_tarihi, COALESCE(O.okul_no, ''), "
    "TRIM(COALESCE(O.ad, '') || ' ' || COALESCE(O.soyad, '')), "
    "COALESCE(O.sinif, ''), D.islem_tipi, COALESCE(D.aciklama, ''), "
    "COALESCE(D.xp_degeri, 0), COALESCE(D.tl_degeri, 0) "
    "FROM DisiplinKayitlari D "
    "LEFT JOIN Ogrenciler O ON D.ogrenci_id = O.ogrenci_id "
    "ORDER BY D.islem_tarihi DESC, D.id DESC";

// Has to stay above kKinds: objects at this level are built from top to bottom, and kKinds copies
// these headers while it is being built.
const std::vector<std::string> kOpenLoanHeaders{"Kitap Adı", "Ad", "Soyad", "Sınıf", "Alış Tarihi", "Son Teslim Tarihi"};
constexpr Sentences kLoanSentences{"Ödünç raporu hazırlanamadı.", "Ödünç kayıtları okunamadı.",
                                   "Ödünç raporu satırları okunamadı."};

// The reports that need nothing but a query. An entry follows the field order of ReportKind, and a
// new report of this sort takes only a query and an entry. The two open-loan kinds share headers
// and sentences, and std::vector<Cell>(6, Cell::text) is one text cell for each of those six
// headers.
const std::array<ReportKind, 7> kKinds{{
    {"overdue", "Geciken Kitaplar", "geciken kitap",
     {"Ad", "Soyad", "Sınıf", "Kitap Adı", "Son Teslim Tarihi"}, kOverdueQuery, true,
     {Cell::text, Cell::text, Cell::text, Cell::text, Cell::text},
     {"Geciken kitap raporu hazırlanamadı.", "Geciken kitap kayıtları okunamadı.", "Geciken kitap satırları okunamadı."}},
    {"due_today", "Bugün İade Edilecekler", "bugün iade edilecek kitap", kOpenLoanHeaders, kDueTodayQuery, true,
     std::vector<Cell>(6, Cell::text), kLoanSentences},
    {"active_loans", "Ödünçteki Kitaplar", "ödünçteki kitap", kOpenLoanHeaders, kActiveLoansQuery, true,
     std::vector<Cell>(6, Cell::text), kLoanSentences},
    {"reservations", "Aktif Rezervasyonlar", "aktif rezervasyon",
     {"Kitap Adı", "ISBN", "Ad", "Soyad", "Sınıf", "Tarih", "Durum"}, kReservationsQuery, false,
     std::vector<Cell>(7, Cell::text),
     {"Rezervasyon raporu hazırlanamadı.", "Rezervasyon kayıtları okunamadı.", "Rezervasyon satırları okunamadı."}},
    {"penalized", "Borçlu ve Cezalı Öğrenciler", "öğrenci",
     {"Okul No", "Ad", "Soyad", "Sınıf", "Ceza Borcu (TL)", "Mahrumiyet Bitişi"}, kPenalizedQuery, true,
     {Cell::text, Cell::text, Cell::text, Cell::text, Cell::money, Cell::text},
     {"Borç ve ceza raporu hazırlanamadı.", "Borç ve ceza kayıtları okunamadı.", "Borç ve ceza satırları okunamadı."}},
    {"popular", "En Çok Okunan Kitaplar", "kitap", {"Kitap Adı", "Yazar", "Ödünç Sayısı"}, kPopularQuery, false,
     {Cell::text, Cell::text, Cell::integer},
     {"En çok okunan kitaplar raporu hazırlanamadı.", "Okunma verileri okunamadı.", "Okunma raporu satırları okunamadı."}},
    {"class_stats", "Sınıf İstatistikleri", "sınıf", {"Sınıf", "Toplam Ödünç"}, kClassStatsQuery, false,
     {Cell::text, Cell::integer},
     {"Sınıf istatistikleri hazırlanamadı.", "Sınıf istatistikleri okunamadı.", "Sınıf istatistiği satırları okunamadı."}},
}};

constexpr Sentences kDisciplineSentences{"Disiplin ve kasa geçmişi hazırlanamadı.", "Disiplin ve kasa kayıtları okunamadı.",
                                         "Disiplin ve kasa satırları okunamadı."};

// Answers nullopt when the column cannot be read, which is not the same as NULL: a NULL text is an
// empty cell. The integer and money columns of the queries come from COUNT or COALESCE, so they
// bring no NULL here.
std::optional<std::string> read_cell(const sql::Statement& st, int column, Cell cell) {
    switch (cell) {
        case Cell::text: {
            auto value = st.optional_text(column);
            if (!value) return std::nullopt;
            return value->value_or(std::string());
        }
        case Cell::integer: {
            auto value = st.int64(column);
            if (!value) return std::nullopt;
            return std::to_string(*value);
        }
        case Cell::money: {
            auto value = st.real(column);
            if (!value) return std::nullopt;
            return format_money_tr(*value);
        }
    }
    // Reached only by a value outside the enumeration; it is treated like a cell that cannot be
    // read.
    return std::nullopt;
}

// Steps through every row; `map_row` turns the current row into its cells or fails. A failure of
// the first step means the query never started; a later one loses a row.
template <class MapRow>
Result<std::vector<std::vector<std::string>>> read_rows(sql::Statement& st, const Sentences& sentences, MapRow map_row) {
    std::vector<std::vector<std::string>> rows;
    for (bool first = true;; first = false) {
        auto more = st.step();
        if (!more) return fail(first ? sentences.start : sentences.row);
        // A result without rows ends here on the first step and is a success: the page gets an
        // empty table and not an error.
        if (!*more) return rows;
        auto cells = map_row(st);
        if (!cells) return fail(sentences.row);
        rows.push_back(std::move(*cells));
    }
}

// The common path of the kinds in kKinds. The statement lives in this function while read_rows
// steps it, and the entry is only read, so one report leaves nothing behind for the next.
Result<ReportTable> run_kind(sql::Database& db, const ReportKind& kind, std::string_view today) {
    auto st = db.prepare(kind.query);
    if (!st) return fail(kind.sentences.prepare);
    if (kind.binds_today) st->bind(1, today);
    // The return type is written out because the body returns both nullopt and the cells, from
    // which no single type could be deduced.
    auto rows = read_rows(*st, kind.sentences, [&](const sql::Statement& row) -> std::optional<std::vector<std::string>> {
        std::vector<std::string> cells;
        cells.reserve(kind.cells.size());
        for (std::size_t column = 0; column < kind.cells.size(); ++column) {
            auto cell = read_cell(row, static_cast<int>(column), kind.cells[column]);
            if (!cell) return std::nullopt;
            cells.push_back(std::move(*cell));
        }
        return cells;
    });
    if (!rows) return fail(rows.error());
    return build_report_table(std::string(kind.kind), kind.title, kind.headers, std::move(*rows), kind.unit);
}

// The points taken away are stored as a positive number and shown with a minus sign; money goes to
// Tahsilat when the record's type names a payment, otherwise to Ceza.
std::optional<std::vector<std::string>> discipline_cells(const sql::Statement& st) {
    std::vector<std::string> cells;
    // The first six columns pass through as text, in header order. The query gives eight columns
    // and the table has nine: the points and the amount that follow become three cells.
    for (int column = 0; column < 6; ++column) {
        auto cell = read_cell(st, column, Cell::text);
        if (!cell) return std::nullopt;
        cells.push_back(std::move(*cell));
    }
    auto points = st.int64(6);
    auto amount = st.real(7);
    if (!points || !amount) return std::nullopt;
    // 5 points give "-5" and 0 gives "0". A value stored as negative keeps the sign it has, so -3
    // shows as "-3".
    cells.push_back(*points > 0 ? "-" + std::to_string(*points) : std::to_string(*points));
    // Both stay empty when the amount is zero or less; otherwise exactly one is filled. The cells
    // are blank and not "0,00", which keeps a fine and a payment easy to tell apart.
    std::string fine, payment;
    if (*amount > 0) {
        // Column 4 is the record's type. This is a reference into `cells`, so it must be done with
        // before the next push_back, which may move the texts to new memory.
        const std::string& type = cells[4];
        // A search for part of the text, exact in case: "Borç Ödemesi" contains "Ödeme", so an
        // amount of 12.5 with that type is a payment of "12,50" and its fine stays empty. A type
        // without either word counts as a fine.
        const bool is_payment = type.find("Ödeme") != std::string::npos || type.find("Tahsilat") != std::string::npos;
        (is_payment ? payment : fine) = format_money_tr(*amount);
    }
    // Fine before payment, the order of the last two headers.
    cells.push_back(std::move(fine));
    cells.push_back(std::move(payment));
    return cells;
}

}  // namespace

std::string format_money_tr(double amount) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.2f", amount);
    std::string out(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    // Puts in the Turkish decimal comma: 12.5 is printed as "12.50" and leaves as "12,50".
    // Thousands are not separated, so 1234.5 gives "1234,50". Were the number locale to print a
    // comma already, there would be no point to find and the text would stay as it is.
    if (const auto point = out.find('.'); point != std::string::npos) out[point] = ',';
    return out;
}

// Serves both the page and the spreadsheet export, so the two show the same rows. The query has no
// parameter and no limit: the whole history is read, newest first.
Result<ReportTable> load_discipline_cash_history(sql::Database& db) {
    auto st = db.prepare(kDisciplineQuery);
    if (!st) return fail(kDisciplineSentences.prepare);
    auto rows = read_rows(*st, kDisciplineSentences, discipline_cells);
    if (!rows) return fail(rows.error());
    return build_report_table("discipline", "Disiplin ve Kasa Geçmişi",
                              {"Tarih", "Okul No", "Öğrenci", "Sınıf", "İşlem", "Açıklama", "XP Değişimi", "Ceza (TL)",
                               "Tahsilat (TL)"},
                              std::move(*rows), "işlem");
}

// Compares the kind exactly, capitals included. The discipline history is not in kKinds and has to
// be tested for first, or it would be refused as unknown. This function sees no session; the
// command that calls it has checked that before.
Result<ReportTable> get_report(sql::Database& db, std::string_view kind, std::string_view today) {
    if (kind == "discipline") return load_discipline_cash_history(db);
    for (const ReportKind& known : kKinds)
        if (known.kind == kind) return run_kind(db, known, today);
    return fail("Bilinmeyen rapor türü.");
}

}  // namespace sorvek
