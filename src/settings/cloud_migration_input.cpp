/*
 * Turns a JSON value into the migration request: read_record matches it against the field table,
 * and the texts are then moved out by position.
 */
#include "settings/cloud_migration_input.h"

#include <array>

#include "common/record_reader.h"

namespace sorvek {

namespace {

using enum FieldKind;

// The order must match the members of CloudMigrationInput, because the result is filled by index.
constexpr std::array<FieldSpec, 5> kCloudFields{{
    {"schoolName", Text}, {"institutionCode", Text}, {"authorizedPerson", Text},
    {"authorizedEmail", Text}, {"note", Text},
}};

std::string take_text(FieldValue& v) { return std::move(std::get<std::string>(v)); }

}  // namespace

Result<CloudMigrationInput> deserialize_cloud_migration_input(const Json& value) {
    auto f = read_record(value, {"CloudMigrationInput", kCloudFields});
    if (!f) return fail(f.error());
    auto& v = *f;
    return CloudMigrationInput{take_text(v[0]), take_text(v[1]), take_text(v[2]), take_text(v[3]),
                               take_text(v[4])};
}

}  // namespace sorvek
