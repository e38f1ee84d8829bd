/*
 * Decodes JSON records into plain structs and builds the JSON of the analytics results. On the way
 * in, a record name and a field table go to read_record, whose error is passed on unchanged; on
 * success the values are moved into the struct by position. On the way out, to_json writes the
 * members under camelCase keys, such as monthlyTrend for monthly_trend.
 */
#include "app/command_records.h"

#include <array>

namespace sorvek {

namespace {

using enum FieldKind;

// The order is the member order of BookInput, since values are picked by index: entry 5,
// publicationYear, becomes publication_year. All are Text, so a swapped pair would compile and
// fill the wrong members.
constexpr std::array<FieldSpec, 12> kBookFields{{
    {"bookId", Text}, {"isbn", Text}, {"title", Text}, {"author", Text}, {"publisher", Text},
    {"publicationYear", Text}, {"category", Text}, {"translator", Text}, {"pageCount", Text},
    {"language", Text}, {"shelf", Text}, {"coverUrl", Text},
}};
constexpr std::array<FieldSpec, 6> kStudentFields{{
    {"schoolNumber", Text}, {"schoolUnit", Text}, {"firstName", Text},
    {"lastName", Text}, {"className", Text}, {"guardianPhone", Text},
}};
constexpr std::array<FieldSpec, 5> kCloudFields{{
    {"schoolName", Text}, {"institutionCode", Text}, {"authorizedPerson", Text},
    {"authorizedEmail", Text}, {"note", Text},
}};

// Moves the string out, so a slot should be taken only once; std::get throws if the slot holds
// another type.
std::string take_text(FieldValue& v) { return std::move(std::get<std::string>(v)); }

}  // namespace

Result<BookInput> deserialize_book_input(const Json& value) {
    auto f = read_record(value, {"BookInput", kBookFields});
    if (!f) return fail(f.error());
    auto& v = *f;
    return BookInput{take_text(v[0]), take_text(v[1]), take_text(v[2]), take_text(v[3]),
                     take_text(v[4]), take_text(v[5]), take_text(v[6]), take_text(v[7]),
                     take_text(v[8]), take_text(v[9]), take_text(v[10]), take_text(v[11])};
}

Result<std::vector<BookInput>> deserialize_book_inputs(const Json& value) {
    // Passing the single-record decoder keeps one field table for both forms.
    return read_record_list(value, deserialize_book_input);
}

Result<StudentInput> deserialize_student_input(const Json& value) {
    auto f = read_record(value, {"StudentInput", kStudentFields});
    if (!f) return fail(f.error());
    auto& v = *f;
    return StudentInput{take_text(v[0]), take_text(v[1]), take_text(v[2]),
                        take_text(v[3]), take_text(v[4]), take_text(v[5])};
}

Result<CloudMigrationInput> deserialize_cloud_migration_input(const Json& value) {
    auto f = read_record(value, {"CloudMigrationInput", kCloudFields});
    if (!f) return fail(f.error());
    auto& v = *f;
    return CloudMigrationInput{take_text(v[0]), take_text(v[1]), take_text(v[2]), take_text(v[3]),
                               take_text(v[4])};
}

Json to_json(const AnalyticsItem& r) {
    Json out = Json::object();
    out["label"] = r.label;
    out["detail"] = r.detail;
    out["value"] = r.value;
    out["percentage"] = r.percentage;
    return out;
}

Json to_json(const GraphicalAnalysis& r) {
    // An empty vector becomes an empty array, so its key is still present.
    auto list = [](const std::vector<AnalyticsItem>& items) {
        Json out = Json::array();
        for (const auto& item : items) out.push_back(to_json(item));
        return out;
    };
    Json out = Json::object();
    out["classes"] = list(r.classes);
    out["monthlyTrend"] = list(r.monthly_trend);
    out["categories"] = list(r.categories);
    out["popularBooks"] = list(r.popular_books);
    out["summary"] = r.summary;
    return out;
}

}  // namespace sorvek
