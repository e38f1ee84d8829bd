// The lending-desk commands of the page: arguments in their order, then the guards, the
// connection and today's date, then the body. Only mark_book_lost needs the administrator.
#pragma once

#include "app/dispatcher.h"

namespace sorvek {

Result<Json> dashboard_state_command(CommandContext& call);
Result<Json> identify_barcode_command(CommandContext& call);
Result<Json> active_student_loans_command(CommandContext& call);
Result<Json> checkout_book_command(CommandContext& call);
Result<Json> reserve_book_command(CommandContext& call);
Result<Json> return_book_command(CommandContext& call);
Result<Json> renew_book_command(CommandContext& call);
Result<Json> mark_book_lost_command(CommandContext& call);

}  // namespace sorvek
