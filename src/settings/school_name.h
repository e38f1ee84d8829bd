// The school's name as the documents the program prints carry it (season archive, loan history).
#pragma once

#include <string>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

inline constexpr const char* kNoSchoolName = "Okul adı tanımlanmamış";

// The first of okul_adi and cloud_okul_adi that holds more than white space, as stored, else
// kNoSchoolName. Both are read every time, so an unreadable second setting fails even when the
// first one is set.
Result<std::string> document_school_name(sql::Database& db);

}  // namespace sorvek
