// Opening the selected database for one command, in the order every command follows:
// (administrator gate, called by the command itself) → selected path → safety backup before a
// change → connection → today's date.
#pragma once

#include <chrono>

#include "app/dispatcher.h"
#include "common/sql.h"

namespace sorvek {

// The selected database opened read-only, for queries.
Result<sql::Database> open_selected_read_only(CommandContext& call);

// The selected database opened read-write, after the session's safety backup, for changes.
Result<sql::Database> open_selected_read_write(CommandContext& call);

// Today's local date, taken once per command after the connection is open.
std::chrono::year_month_day command_today(CommandContext& call);

// The same date as "%Y-%m-%d" text.
std::string command_today_text(CommandContext& call);

}  // namespace sorvek
