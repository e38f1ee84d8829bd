// The season archive: what a season close will store and act on, with a fingerprint over all of it
// so that the close can prove nothing changed between preparing the PDF and resetting the counters.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"
#include "game/gamification_file_result.h"
#include "game/leaderboard.h"

namespace sorvek {

// The answer of the archive step; the wire keys keep this order.
struct SeasonArchive {
    std::string fingerprint;  // 64 lower-case hexadecimal characters
    std::string school_name;
    std::string season_label;  // "{season text}. sezon"
    std::string closed_on;     // "%Y-%m-%d"
    std::vector<LeaderboardRow> rows;
};

// One student's game counters as the fingerprint covers them.
struct SeasonSnapshotRow {
    std::int64_t student_id = 0;
    std::int64_t xp = 0;
    std::int64_t books_read = 0;
    std::string badges;
    std::string printed_certificates;
};

// The compact JSON array the fingerprint is taken over:
// [path, school, season text, closing day, leaderboard rows, [[id, xp, books, badges, printed], …]].
// Throws (nlohmann) when a text is not valid UTF-8.
std::string season_fingerprint_payload(std::string_view database_path, std::string_view school_name,
                                       std::string_view season_text, std::string_view closed_on,
                                       const std::vector<LeaderboardRow>& rows,
                                       const std::vector<SeasonSnapshotRow>& snapshot);


// Reads only. `today` is "%Y-%m-%d", `database_path` the text of path_as_text.
Result<SeasonArchive> prepare_gamification_season_pdf(sql::Database& db, std::string_view today,
                                                      std::string_view database_path);

Json to_json(const SeasonArchive& archive);

}  // namespace sorvek
