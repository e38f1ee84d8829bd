// Graduation: the active students of the whole school or of one class leave the active roster,
// except those who still hold a book. Rows stay, with their loans, fines and game history.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

struct GraduationResult {
    std::uint64_t target_count = 0;  // selected students, the skipped ones included
    std::uint64_t graduated_count = 0;
    std::uint64_t skipped_active_loan_count = 0;
    std::string message;
};

struct GraduationCandidate {
    std::int64_t student_id = 0;
    std::string school_number;
    std::string class_name;
};

sql::Expected<GraduationCandidate> map_graduation_candidate_row(const sql::Statement& row);
sql::Expected<std::int64_t> map_student_id_row(const sql::Statement& row);

// Every candidate without a target; with an (upper-cased) target, those whose class upper-cased
// the Turkish way equals it byte for byte. Order is kept.
std::vector<GraduationCandidate> filter_students_by_class(std::vector<GraduationCandidate> candidates,
                                                          const std::optional<std::string>& upper_target);

// The archived school number: the stored number, "-MEZUN-" and the identifier.
std::string graduated_school_number(std::string_view school_number, std::int64_t student_id);

// Archives the selected students in one immediate transaction: all of them or none.
Result<GraduationResult> graduate_students(sql::Database& db, const std::optional<std::string>& target_class);

}  // namespace sorvek
