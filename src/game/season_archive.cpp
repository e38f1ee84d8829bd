/*
 * Builds the season archive and a SHA-256 fingerprint over the data behind it.
 * prepare_gamification_season_pdf reads the leaderboard, school name, season and student counters
 * through one connection, then hashes them with the closing day and database path. The season
 * close calls it again under its write lock and compares fingerprints, so a change to one of these
 * values in between stops the reset. Changing the payload's content or order therefore changes
 * what both steps must agree on.
 */
#include "game/season_archive.h"

#include <openssl/evp.h>

#include <array>
#include <exception>
#include <optional>

#include "common/sha256_hex.h"
#include "common/unicode_text.h"
#include "db/database_info.h"
#include "settings/school_name.h"

namespace sorvek {

namespace {

constexpr const char* kUnverifiable = "Sezon verileri doğrulanamadı.";


// The season as stored, not parsed: the label shows exactly what the setting holds.
Result<std::string> season_text(sql::Database& db) {
    auto season = read_system_setting(db, "oyunlastirma_sezonu");
    if (!season) return fail(season.error());
    return season->value_or("1");
}

// Covers students outside the leaderboard too, because the close clears the counters of the whole
// table. The fixed order by id matters: the same rows in another order would give another
// fingerprint.
Result<std::vector<SeasonSnapshotRow>> read_snapshot(sql::Database& db) {
    auto st = db.prepare(
        "SELECT ogrenci_id,COALESCE(xp,0),COALESCE(okunan_kitap_sayisi,0),COALESCE(rozetler,''),\n"
        "       COALESCE(basilan_sertifikalar,'') FROM Ogrenciler ORDER BY ogrenci_id");
    if (!st) return fail(kUnverifiable);
    std::vector<SeasonSnapshotRow> rows;
    for (;;) {
        auto more = st->step();
        if (!more) return fail(kUnverifiable);
        if (!*more) break;
        auto id = st->int64(0);
        auto xp = st->int64(1);
        auto books = st->int64(2);
        auto badges = st->text(3);
        auto printed = st->text(4);
        // Leaving out an unreadable row would produce a fingerprint that does not cover that
        // student, so the whole snapshot fails.
        if (!id || !xp || !books || !badges || !printed) return fail(kUnverifiable);
        rows.push_back({*id, *xp, *books, std::move(*badges), std::move(*printed)});
    }
    return rows;
}

}  // namespace

std::string season_fingerprint_payload(std::string_view database_path, std::string_view school_name,
                                       std::string_view season_text, std::string_view closed_on,
                                       const std::vector<LeaderboardRow>& rows,
                                       const std::vector<SeasonSnapshotRow>& snapshot) {
    Json students = Json::array();
    for (const auto& row : snapshot) {
        // Values are told apart by position, not by key: id 7 with 120 points, 4 books, one badge
        // and nothing printed becomes [7,120,4,"Bronz Okur",""].
        students.push_back(Json::array({row.student_id, row.xp, row.books_read, row.badges, row.printed_certificates}));
    }
    Json payload = Json::array({std::string(database_path), std::string(school_name), std::string(season_text),
                                std::string(closed_on), to_json(rows), std::move(students)});
    // Compact, UTF-8 kept as is, control characters as \u00xx: the escaping the fingerprint is defined by.
    return payload.dump();
}


Result<SeasonArchive> prepare_gamification_season_pdf(sql::Database& db, std::string_view today,
                                                      std::string_view database_path) {
    auto rows = get_leaderboard(db);
    if (!rows) return fail(std::move(rows.error()));
    // The close passes through here as well, so a season without ranked readers can be neither
    // archived nor reset.
    if (rows->empty()) return fail("Arşivlenecek liderlik kaydı bulunamadı.");
    auto school = document_school_name(db);
    if (!school) return fail(std::move(school.error()));
    auto season = season_text(db);
    if (!season) return fail(std::move(season.error()));
    auto snapshot = read_snapshot(db);
    if (!snapshot) return fail(std::move(snapshot.error()));

    SeasonArchive archive;
    try {
        // Must come before the moves below, which empty the school name and the rows.
        archive.fingerprint = sha256_hex(
            season_fingerprint_payload(database_path, *school, *season, today, *rows, *snapshot));
    } catch (const std::exception&) {
        // A stored text that is not valid UTF-8 cannot be written as the payload.
        return fail(kUnverifiable);
    }
    if (archive.fingerprint.empty()) return fail(kUnverifiable);
    archive.school_name = std::move(*school);
    archive.season_label = *season + ". sezon";
    archive.closed_on = std::string(today);
    archive.rows = std::move(*rows);
    return archive;
}

// The snapshot is not sent; the counters of unranked students reach the caller only through the
// fingerprint.
Json to_json(const SeasonArchive& archive) {
    Json out = Json::object();
    out["fingerprint"] = archive.fingerprint;
    out["schoolName"] = archive.school_name;
    out["seasonLabel"] = archive.season_label;
    out["closedOn"] = archive.closed_on;
    out["rows"] = to_json(archive.rows);
    return out;
}

}  // namespace sorvek
