// The answers of student discipline as the page receives them: the outcome of an action or a
// pardon, and one row of the discipline register. (The requested action is students/discipline_input.)
#pragma once

#include <cstdint>
#include <string>

#include "common/json.h"

namespace sorvek {

// The answer of a manual action and of a pardon.
struct DisciplineResult {
    double debt = 0;
    std::int64_t xp = 0;
    std::string suspension_until;  // "%Y-%m-%d", empty when the student has none
    double cash_balance = 0;
    std::string message;
};

// One row of the discipline register with its student.
struct DisciplineEntry {
    std::int64_t id = 0;
    std::string date;  // the stored local time text
    std::string school_number;
    std::string student_name;
    std::string action;
    std::string description;
    std::int64_t xp_value = 0;
    double money_value = 0;
    bool is_payment = false;
};

Json to_json(const DisciplineResult& result);
Json to_json(const DisciplineEntry& entry);

}  // namespace sorvek
