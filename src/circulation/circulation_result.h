// The answer of every desk operation that lends, renews, reserves or takes back a book.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

struct CirculationResult {
    std::string code;     // "checkout_complete", "renewal_complete", "reservation_complete",
                          // "return_complete" or "lost_book_found"
    std::string message;  // the sentence the page shows
    std::optional<std::string> due_date;  // "%Y-%m-%d"
    std::int64_t xp_awarded = 0;
    std::optional<std::string> new_badge;
    std::optional<std::string> next_reservation;  // the waiting student's full name
};

Json to_json(const CirculationResult& result);

// An amount with two decimals and a point, whatever the process locale ("0.00", "12.50").
std::string format_amount_point(double amount);

}  // namespace sorvek
