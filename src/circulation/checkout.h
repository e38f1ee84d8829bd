// Lending one book to one student at the desk, under the status, penalty, quota and reservation
// rules, with the due day from the school calendar.
#pragma once

#include <cstdint>
#include <string_view>

#include "calendar/school_calendar.h"
#include "circulation/circulation_result.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// The book id is used unchanged. Every refusal leaves the database as it was.
Result<CirculationResult> checkout_book(sql::Database& db, std::int64_t student_id, std::string_view book_id,
                                        CalendarDate today);

// Today plus the loan days on the school calendar, refused when it would leave the days the
// desk can store.
Result<CalendarDate> desk_due_date(const SchoolCalendar& calendar, CalendarDate from, std::int64_t loan_days);

}  // namespace sorvek
