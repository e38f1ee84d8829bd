// Extending one open loan of a student by another loan period, counted from its stored due day.
#pragma once

#include <cstdint>

#include "circulation/circulation_result.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

Result<CirculationResult> renew_book(sql::Database& db, std::int64_t loan_id, std::int64_t student_id);

}  // namespace sorvek
