// The home view of the page: the day's library figures, the cash balance, the ten loans most
// overdue and the fifteen latest movements at the desk. Reads only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

struct OverdueCall {
    std::string student_name;  // "" when the student row is missing
    std::string school_number;
    std::string class_name;
    std::string book_id;
    std::string title;  // "Silinmiş Kitap" when the book row is missing
    std::string loan_date;
    std::string due_date;
};

struct RecentMovement {
    std::string title;
    std::string student_name;
    std::string class_name;
    std::string movement_date;  // the return day of a closed loan, else its issue day
    std::string status;         // "Ödünç Verildi" or "İade Alındı"
};

struct DashboardState {
    std::int64_t total_books = 0;
    std::int64_t available_books = 0;
    std::int64_t active_students = 0;
    std::int64_t active_loans = 0;
    std::int64_t overdue_loans = 0;
    std::int64_t due_today = 0;
    std::int64_t pending_reservations = 0;
    double cash_balance = 0;
    std::vector<OverdueCall> overdue_calls;
    std::vector<RecentMovement> recent_movements;
};

Json to_json(const DashboardState& state);

// `today` is the day as "%Y-%m-%d"; stored days compare with it as text.
Result<DashboardState> dashboard_state(sql::Database& db, std::string_view today);

}  // namespace sorvek
