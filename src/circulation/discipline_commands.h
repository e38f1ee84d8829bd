// The administrator's discipline, cash-box and WhatsApp reminder commands: arguments in their
// order, then the guards, the connection and today's date, then the body.
#pragma once

#include "app/dispatcher.h"

namespace sorvek {

Result<Json> apply_discipline_command(CommandContext& call);
Result<Json> forgive_student_command(CommandContext& call);
Result<Json> get_discipline_history_command(CommandContext& call);
Result<Json> convert_cash_to_books_command(CommandContext& call);
Result<Json> get_whatsapp_notifications_command(CommandContext& call);
Result<Json> update_whatsapp_phone_command(CommandContext& call);
Result<Json> open_whatsapp_notification_command(CommandContext& call);

}  // namespace sorvek
