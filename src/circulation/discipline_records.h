// The records of student discipline and the cash box as the page sends and receives them: the
// requested action (read from an object or a four-element array), its answer and one register row.
#pragma once

#include <cstdint>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

// One manual discipline action; the reader keeps the values as sent, the operation judges them.
struct DisciplineInput {
    double payment = 0;              // lira taken against the debt
    std::int64_t xp_penalty = 0;     // reading points to take away
    std::int64_t suspension_days = 0;
    std::string description;
};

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

// The record, or the JSON reader's English reason naming what was wrong.
Result<DisciplineInput> deserialize_discipline_input(const Json& value);

Json to_json(const DisciplineResult& result);
Json to_json(const DisciplineEntry& entry);

}  // namespace sorvek
