// The discipline register as the discipline screen lists it: one student or the whole school,
// newest stored time first, the higher record number first between equal times.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "circulation/discipline_records.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

Result<std::vector<DisciplineEntry>> get_discipline_history(sql::Database& db, std::optional<std::int64_t> student_id);

}  // namespace sorvek
