// Taking a book back at the desk: the open loan is closed, a late return is penalised by the
// configured scenario, the first return of the book in the season earns reading points and at
// most one badge, and the next waiting student is named. A book reported lost that turns up is
// put back on the shelf.
#pragma once

#include <string_view>

#include "calendar/calendar_date.h"
#include "circulation/circulation_result.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// The book id is used as sent, not trimmed. Any failure leaves the database as it was.
Result<CirculationResult> return_book(sql::Database& db, std::string_view book_id, CalendarDate today);

}  // namespace sorvek
