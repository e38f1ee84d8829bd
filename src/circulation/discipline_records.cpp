/*
 * Maps the action outcome and the register row to the JSON objects the page reads, field by field
 * and without changing values.
 */
#include "circulation/discipline_records.h"

namespace sorvek {

// A student without a suspension yields an empty string under suspensionUntil, not null, because
// the field is a plain text.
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
