// A disciplinary entry for a student as the page sends it, and its reader.
#pragma once

#include <cstdint>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

struct DisciplineInput {
    double payment = 0;
    std::int64_t xp_penalty = 0;
    std::int64_t suspension_days = 0;
    std::string description;
};

Result<DisciplineInput> deserialize_discipline_input(const Json& value);

}  // namespace sorvek
