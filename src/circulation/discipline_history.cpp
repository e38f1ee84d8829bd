/*
 * Reads the discipline register into a list, for one student or for everyone. One shared SELECT
 * head gets a different tail for each case, and each row is turned into an entry by position. The
 * listing is all or nothing: one unreadable row fails the whole call, so the page never shows a
 * register with silent gaps.
 */
#include "circulation/discipline_history.h"

namespace sorvek {

namespace {

// The column order must match the indexes used by the row reader below. The LEFT JOIN keeps rows
// whose student record is gone, with an empty number and name. TRIM removes the stray space when
// only one of the two name parts is stored.
constexpr const char* kHead =
    "SELECT D.id, D.islem_tarihi, COALESCE(O.okul_no, ''),\n"
    "TRIM(COALESCE(O.ad, '') || ' ' || COALESCE(O.soyad, '')),\n"
    "D.islem_tipi, COALESCE(D.aciklama, ''), COALESCE(D.xp_degeri, 0),\n"
    "COALESCE(D.tl_degeri, 0)\n"
    "FROM DisiplinKayitlari D\n"
    "LEFT JOIN Ogrenciler O ON D.ogrenci_id=O.ogrenci_id\n";

// A row is refused whole when any value has another storage class (a time stored as a number).
std::optional<DisciplineEntry> read_discipline_entry_row(const sql::Statement& st) {
    auto id = st.int64(0);
    auto date = st.text(1);
    auto school_number = st.text(2);
    auto name = st.text(3);
    auto action = st.text(4);
    auto description = st.text(5);
    auto xp = st.int64(6);
    auto money = st.real(7);
    if (!id || !date || !school_number || !name || !action || !description || !xp || !money) return std::nullopt;
    DisciplineEntry entry{*id,      std::move(*date), std::move(*school_number), std::move(*name), std::move(*action),
                          std::move(*description), *xp, *money, false};
    // The flag comes from the kind text, not the amount. "Ödeme Alındı + XP Silindi" counts as a
    // payment and "XP Silindi" alone does not.
    entry.is_payment = entry.action.find("Ödeme") != std::string::npos ||
                       entry.action.find("Tahsilat") != std::string::npos;
    return entry;
}

}  // namespace

Result<std::vector<DisciplineEntry>> get_discipline_history(sql::Database& db, std::optional<std::int64_t> student_id) {
    const std::string statement =
        std::string(kHead) + (student_id ? "WHERE D.ogrenci_id=?1 ORDER BY D.islem_tarihi DESC, D.id DESC"
                                         : "ORDER BY D.islem_tarihi DESC, D.id DESC");
    auto st = db.prepare(statement);
    if (!st) return fail("Disiplin sicili hazırlanamadı.");
    // Only the filtered statement contains ?1, so the id is bound only in that case.
    if (student_id) st->bind(1, *student_id);
    std::vector<DisciplineEntry> entries;
    while (true) {
        auto row = st->step();
        if (!row) {
            // A failure on the first step means the query could not start; later, a row failed.
            if (!entries.empty()) return fail("Disiplin sicili satırı okunamadı.");
            return fail(student_id ? "Öğrenci disiplin sicili okunamadı." : "Disiplin sicili okunamadı.");
        }
        // No further row ends the list; an empty register is a success with no entries.
        if (!*row) break;
        auto entry = read_discipline_entry_row(*st);
        if (!entry) return fail("Disiplin sicili satırı okunamadı.");
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace sorvek
