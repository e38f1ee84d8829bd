#include "app/command_table.h"

#include "app/session_commands.h"
#include "circulation/desk_commands.h"

namespace sorvek {

CommandProc command_procedure(CommandId id) {
    switch (id) {
        case CommandId::LogoutAdmin: return logout_admin;
        case CommandId::GetAdminSessionStatus: return get_admin_session_status;
        case CommandId::DashboardState: return dashboard_state_command;
        case CommandId::IdentifyBarcode: return identify_barcode_command;
        case CommandId::ActiveStudentLoans: return active_student_loans_command;
        case CommandId::CheckoutBook: return checkout_book_command;
        case CommandId::ReserveBook: return reserve_book_command;
        case CommandId::ReturnBook: return return_book_command;
        case CommandId::RenewBook: return renew_book_command;
        case CommandId::MarkBookLost: return mark_book_lost_command;
        default: return nullptr;
    }
}

}  // namespace sorvek
