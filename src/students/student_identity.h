// A student's identity as the save stores it: the canonical school unit, the Turkish upper-cased
// names and class, and the same-name test that refuses a second active student with the same
// unit, number and names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "students/student_input.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

inline constexpr const char* kSchoolUnitSentence =
    "Okul birimi Genel, Anaokulu, İlkokul, Lise veya Ortaokul olmalıdır.";

// The stored unit ("Genel", "Anaokulu", "İlkokul", "Lise", "Ortaokul") for a typed unit already
// trimmed and folded with fold_turkish_lower; std::nullopt for a unit that is not known.
std::optional<std::string_view> normalize_school_unit(std::string_view folded_unit);

struct NormalizedStudent {
    std::string school_number, school_unit, first_name, last_name, class_name, guardian_phone;
};

// Trims the number and phone, maps the unit, upper-cases names and class the Turkish way, then
// checks the required fields; the unit is checked first.
Result<NormalizedStudent> normalize_student_input(const StudentInput& input);

struct NamePair {
    std::string first_name, last_name;
};

// Columns 0 and 1 of the row as (ad, soyad).
sql::Expected<NamePair> map_name_pair_row(const sql::Statement& row);

// True when some row's names, upper-cased the Turkish way, equal the given (already upper-cased)
// names word for word; runs of white space between and around the words do not count.
bool has_same_name_student(const std::vector<NamePair>& rows, std::string_view first_name,
                           std::string_view last_name);

}  // namespace sorvek
