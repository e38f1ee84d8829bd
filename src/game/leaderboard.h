// The reading game's leaderboard: the season's active readers ranked by books read, then points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// One ranked student; the wire keys keep this order.
struct LeaderboardRow {
    std::uint64_t rank = 0;  // position in the ranking, from 1, never shared
    std::string student_name;  // first name, one space, last name
    std::string class_name;    // empty when the student has no class
    std::int64_t books_read = 0;
    std::int64_t xp = 0;
    std::string badges;  // as the return stored them ("Bronz Okur, Gümüş Okur"), empty for none
};

// Every active student with at least one book read this season, ranked. Reads only; the season
// archive calls it too, so its rows are exactly what the desk sees.
Result<std::vector<LeaderboardRow>> get_leaderboard(sql::Database& db);

Json to_json(const LeaderboardRow& row);
Json to_json(const std::vector<LeaderboardRow>& rows);

}  // namespace sorvek
