// The open loans of a student as the desk lists them, with the loan ids a renewal needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

struct ActiveLoan {
    std::int64_t loan_id = 0;
    std::string book_id;
    std::string title;
    std::string due_date;  // as stored, "%Y-%m-%d"
    std::int64_t renewal_count = 0;
};

Json to_json(const ActiveLoan& loan);

// Earliest due day first, then by loan id; empty for a student who is not active or not there.
Result<std::vector<ActiveLoan>> active_student_loans(sql::Database& db, std::int64_t student_id);

}  // namespace sorvek
