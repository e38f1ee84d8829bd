// Manual discipline and the pardon: a payment into the cash box, reading points taken and
// suspension days added in one step, or debt and suspension wiped; each adds one register row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/calendar_date.h"
#include "circulation/discipline_records.h"
#include "students/discipline_input.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

struct PenaltyState {
    double debt = 0;
    std::int64_t xp = 0;
    std::optional<std::string> suspension_end;  // as stored
};

// The debt, points and suspension end of an active student ('Aktif' or no status).
Result<PenaltyState> load_student_penalty_state(sql::Database& db, std::int64_t student_id);

Result<DisciplineResult> apply_discipline(sql::Database& db, std::int64_t student_id, const DisciplineInput& input,
                                          CalendarDate today);

// Clears debt and suspension of an active student; points and the cash box stay.
Result<DisciplineResult> forgive_student(sql::Database& db, std::int64_t student_id, std::string_view description);

// The kind of a manual action: the parts of its non-zero components joined by " + ".
std::string discipline_action_kind(double payment, std::int64_t xp_penalty, std::int64_t suspension_days);

}  // namespace sorvek
