/*
 * Turns a desk answer into JSON, writing absent optional texts as null so their keys remain
 * present, and formats money amounts for messages.
 */
#include "circulation/circulation_result.h"

#include <charconv>

namespace sorvek {

namespace {
Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
}  // namespace

Json to_json(const CirculationResult& result) {
    return Json{{"code", result.code},
                {"message", result.message},
                {"dueDate", text_or_null(result.due_date)},
                {"xpAwarded", result.xp_awarded},
                {"newBadge", text_or_null(result.new_badge)},
                {"nextReservation", text_or_null(result.next_reservation)}};
}

std::string format_amount_point(double amount) {
    // The longest finite double needs 313 characters here: a sign, 309 digits, the point and two
    // decimals.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, 2);
    if (error != std::errc()) return "0.00";
    return std::string(buffer, end);
}

}  // namespace sorvek
