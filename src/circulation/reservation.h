// Putting a student in the queue for a title, named by its ISBN rather than by a copy.
#pragma once

#include <cstdint>
#include <string_view>

#include "calendar/calendar_date.h"
#include "circulation/circulation_result.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// The ISBN is stored trimmed, otherwise as typed.
Result<CirculationResult> reserve_book(sql::Database& db, std::int64_t student_id, std::string_view isbn,
                                       CalendarDate today);

}  // namespace sorvek
