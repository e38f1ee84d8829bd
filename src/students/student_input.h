// A student as the page sends it to be saved, and its reader.
#pragma once

#include <string>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

struct StudentInput {
    std::string school_number, school_unit, first_name, last_name, class_name, guardian_phone;
};

Result<StudentInput> deserialize_student_input(const Json& value);

}  // namespace sorvek
