#include "db/query_indexes.h"

#include <array>
#include <string>
#include <string_view>

namespace sorvek {

namespace {

struct QueryIndex {
    std::string_view name;
    std::string_view definition;  // what follows "CREATE INDEX IF NOT EXISTS {name} ON "
};

// Open loans are about 2% of the loan table: the partial indexes keep the overdue counts, the
// overdue list and a student's quota to those rows. They hold the return day too (always NULL) so
// that the counts are answered from the index alone: SQLite would otherwise read each loan's row to
// test the condition the index already guarantees. The movement-day index serves the dashboard's
// newest movements without sorting the whole history; the issue-day and return-day indexes serve
// the loan history of a chosen period.
constexpr std::array kQueryIndexes{
    QueryIndex{"sorvek_loans_open_by_due", "Odunc_Islemleri(son_teslim_tarihi, teslim_tarihi) WHERE teslim_tarihi IS NULL"},
    QueryIndex{"sorvek_loans_open_by_student", "Odunc_Islemleri(ogrenci_id, teslim_tarihi) WHERE teslim_tarihi IS NULL"},
    QueryIndex{"sorvek_loans_by_book", "Odunc_Islemleri(kitap_id)"},
    QueryIndex{"sorvek_loans_by_student", "Odunc_Islemleri(ogrenci_id)"},
    QueryIndex{"sorvek_loans_by_movement_day", "Odunc_Islemleri(COALESCE(teslim_tarihi, alis_tarihi), islem_id)"},
    QueryIndex{"sorvek_loans_by_issue_day", "Odunc_Islemleri(alis_tarihi)"},
    QueryIndex{"sorvek_loans_by_return_day", "Odunc_Islemleri(teslim_tarihi)"},
    QueryIndex{"sorvek_books_by_status", "Kitaplar(durum)"},
    QueryIndex{"sorvek_books_by_isbn", "Kitaplar(isbn)"},
    QueryIndex{"sorvek_students_by_number", "Ogrenciler(okul_no)"},
    QueryIndex{"sorvek_reservations_by_isbn", "Rezervasyonlar(isbn, durum)"},
    QueryIndex{"sorvek_discipline_by_time", "DisiplinKayitlari(islem_tarihi, id)"},
    QueryIndex{"sorvek_discipline_by_student", "DisiplinKayitlari(ogrenci_id, islem_tarihi, id)"},
};

bool all_present(sql::Database& db) {
    std::string query = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN (";
    for (std::size_t i = 0; i < kQueryIndexes.size(); ++i) query += i ? ", ?" + std::to_string(i + 1) : "?1";
    auto st = db.prepare(query + ")");
    if (!st) return false;
    for (std::size_t i = 0; i < kQueryIndexes.size(); ++i) st->bind(static_cast<int>(i + 1), kQueryIndexes[i].name);
    auto row = st->step();
    if (!row || !*row) return false;
    auto count = st->int64(0);
    return count && *count == static_cast<std::int64_t>(kQueryIndexes.size());
}

}  // namespace

Status create_query_indexes(sql::Database& db) {
    for (const QueryIndex& index : kQueryIndexes) {
        const std::string statement =
            "CREATE INDEX IF NOT EXISTS " + std::string(index.name) + " ON " + std::string(index.definition) + ";";
        if (!db.exec(statement)) return fail("Veritabanı dizinleri oluşturulamadı.");
    }
    return {};
}

void ensure_query_indexes(sql::Database& db) {
    // Checked first so that the usual open, where they exist, writes nothing and takes no lock.
    if (all_present(db)) return;
    if (!db.exec("BEGIN IMMEDIATE;")) return;
    if (create_query_indexes(db) && db.exec("COMMIT;")) return;
    if (db.in_transaction()) (void)db.exec("ROLLBACK;");
}

}  // namespace sorvek
