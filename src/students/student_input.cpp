/*
 * Reads a student from the page's JSON through a fixed field table and moves the six texts into a
 * StudentInput.
 */
#include "students/student_input.h"

#include <array>

#include "common/record_reader.h"

namespace sorvek {

namespace {

using enum FieldKind;

// The order is binding: values come back by position, and StudentInput is filled in this same
// order.
constexpr std::array<FieldSpec, 6> kStudentFields{{
    {"schoolNumber", Text}, {"schoolUnit", Text}, {"firstName", Text},
    {"lastName", Text}, {"className", Text}, {"guardianPhone", Text},
}};

std::string take_text(FieldValue& v) { return std::move(std::get<std::string>(v)); }

}  // namespace

Result<StudentInput> deserialize_student_input(const Json& value) {
    auto f = read_record(value, {"StudentInput", kStudentFields});
    if (!f) return fail(f.error());
    auto& v = *f;
    return StudentInput{take_text(v[0]), take_text(v[1]), take_text(v[2]),
                        take_text(v[3]), take_text(v[4]), take_text(v[5])};
}

}  // namespace sorvek
