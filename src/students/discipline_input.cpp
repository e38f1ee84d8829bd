/*
 * Turns the page's JSON for a disciplinary entry into a DisciplineInput, passing on the record
 * reader's error if it fails.
 */
#include "students/discipline_input.h"

#include <array>

#include "common/record_reader.h"

namespace sorvek {

namespace {

using enum FieldKind;

// The order fixes positions v[0] to v[3] below, and each kind must match the type that std::get
// asks for there.
constexpr std::array<FieldSpec, 4> kDisciplineFields{{
    {"payment", Number}, {"xpPenalty", WholeNumber}, {"suspensionDays", WholeNumber}, {"description", Text},
}};

}  // namespace

Result<DisciplineInput> deserialize_discipline_input(const Json& value) {
    auto f = read_record(value, {"DisciplineInput", kDisciplineFields});
    if (!f) return fail(f.error());
    auto& v = *f;
    return DisciplineInput{std::get<double>(v[0]), std::get<std::int64_t>(v[1]),
                           std::get<std::int64_t>(v[2]), std::move(std::get<std::string>(v[3]))};
}

}  // namespace sorvek
