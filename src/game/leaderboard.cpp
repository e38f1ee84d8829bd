#include "game/leaderboard.h"

namespace sorvek {

namespace {

// Graduated and archived students carry "-MEZUN" in their school number, anonymised ones
// "SILINDI"; LIKE ignores the case of ASCII letters, so a lower-case mark is left out as well.
// Names sort in plain byte order, so Turkish capitals come after every ASCII letter.
constexpr const char* kLeaderboardQuery =
    "SELECT ad, soyad, COALESCE(sinif, ''), COALESCE(okunan_kitap_sayisi, 0), "
    "COALESCE(xp, 0), COALESCE(rozetler, '') "
    "FROM Ogrenciler "
    "WHERE COALESCE(okunan_kitap_sayisi, 0) > 0 "
    "AND COALESCE(durum, 'Aktif') = 'Aktif' "
    "AND COALESCE(okul_no, '') NOT LIKE '%-MEZUN%' "
    "AND COALESCE(okul_no, '') NOT LIKE '%SILINDI%' "
    "ORDER BY COALESCE(okunan_kitap_sayisi, 0) DESC, COALESCE(xp, 0) DESC, "
    "ad, soyad";

constexpr const char* kUnreadableRow = "Liderlik satırı okunamadı.";

}  // namespace

Result<std::vector<LeaderboardRow>> get_leaderboard(sql::Database& db) {
    auto st = db.prepare(kLeaderboardQuery);
    if (!st) return fail("Liderlik tablosu hazırlanamadı.");
    std::vector<LeaderboardRow> rows;
    for (bool first = true;; first = false) {
        auto more = st->step();
        // A failure before the first row means the query never started; later ones lose a row.
        if (!more) return fail(first ? "Liderlik kayıtları okunamadı." : kUnreadableRow);
        if (!*more) break;
        auto first_name = st->text(0);
        auto last_name = st->text(1);
        auto class_name = st->text(2);
        auto books_read = st->int64(3);
        auto xp = st->int64(4);
        auto badges = st->text(5);
        if (!first_name || !last_name || !class_name || !books_read || !xp || !badges) return fail(kUnreadableRow);
        LeaderboardRow row;
        row.rank = rows.size() + 1;
        row.student_name = *first_name + " " + *last_name;
        row.class_name = std::move(*class_name);
        row.books_read = *books_read;
        row.xp = *xp;
        row.badges = std::move(*badges);
        rows.push_back(std::move(row));
    }
    return rows;
}

Json to_json(const LeaderboardRow& row) {
    Json out = Json::object();
    out["rank"] = row.rank;
    out["studentName"] = row.student_name;
    out["className"] = row.class_name;
    out["booksRead"] = row.books_read;
    out["xp"] = row.xp;
    out["badges"] = row.badges;
    return out;
}

Json to_json(const std::vector<LeaderboardRow>& rows) {
    Json out = Json::array();
    for (const auto& row : rows) out.push_back(to_json(row));
    return out;
}

}  // namespace sorvek
