// Creating or editing one student.
#pragma once

#include <cstdint>
#include <optional>

#include "students/student_input.h"
#include "common/result.h"
#include "common/sql.h"
#include "platform/platform.h"
#include "students/student_record.h"

namespace sorvek {

// Normalises and checks the input, refuses a same-name active student of the same unit and
// number, then inserts (no identifier) or updates an active student in one immediate transaction
// and answers the stored record read back after the commit. With a platform, an older file first
// loses the school number's uniqueness (its own safety backup through the platform), once the
// input has passed and before the transaction.
Result<StudentRecord> save_student(sql::Database& db, std::optional<std::int64_t> student_id,
                                   const StudentInput& input, const Platform* platform = nullptr);

}  // namespace sorvek
