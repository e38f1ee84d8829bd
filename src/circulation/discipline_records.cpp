#include "circulation/discipline_records.h"

#include <array>

#include "app/record_reader.h"

namespace sorvek {

namespace {

constexpr std::array<FieldSpec, 4> kDisciplineFields{{
    {"payment", FieldKind::Number},
    {"xpPenalty", FieldKind::WholeNumber},
    {"suspensionDays", FieldKind::WholeNumber},
    {"description", FieldKind::Text},
}};
constexpr RecordShape kDisciplineShape{"DisciplineInput", kDisciplineFields};

}  // namespace

Result<DisciplineInput> deserialize_discipline_input(const Json& value) {
    auto fields = read_record(value, kDisciplineShape);
    if (!fields) return fail(std::move(fields.error()));
    DisciplineInput input;
    input.payment = std::get<double>((*fields)[0]);
    input.xp_penalty = std::get<std::int64_t>((*fields)[1]);
    input.suspension_days = std::get<std::int64_t>((*fields)[2]);
    input.description = std::move(std::get<std::string>((*fields)[3]));
    return input;
}

Json to_json(const DisciplineResult& result) {
    return Json{{"debt", result.debt},
                {"xp", result.xp},
                {"suspensionUntil", result.suspension_until},
                {"cashBalance", result.cash_balance},
                {"message", result.message}};
}

Json to_json(const DisciplineEntry& entry) {
    return Json{{"id", entry.id},
                {"date", entry.date},
                {"schoolNumber", entry.school_number},
                {"studentName", entry.student_name},
                {"action", entry.action},
                {"description", entry.description},
                {"xpValue", entry.xp_value},
                {"moneyValue", entry.money_value},
                {"isPayment", entry.is_payment}};
}

}  // namespace sorvek
