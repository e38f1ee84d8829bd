// Anonymisation: one active student's identifying data replaced by fixed placeholders. Debt, game
// history, loans and discipline records stay, pointing at the same row.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "common/sql.h"
#include "students/student_record.h"

namespace sorvek {

// Changes every identifying column or none, then answers the record as stored.
Result<StudentRecord> anonymize_student(sql::Database& db, std::int64_t student_id);

}  // namespace sorvek
