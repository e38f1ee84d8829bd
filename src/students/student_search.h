// The free-text search over the active students.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sql.h"
#include "students/student_record.h"

namespace sorvek {

// Number, unit, first name, last name, class and phone of one student, joined by single blanks.
std::string student_search_text(const StudentRecord& record);

// The active students whose folded search text contains every folded token of the query, in the
// order of class number, class, names and identifier. A blank query answers every active student.
Result<std::vector<StudentRecord>> search_students(sql::Database& db, std::string_view query);

}  // namespace sorvek
