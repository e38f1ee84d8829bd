#include "app/command_table.h"

#include "app/session_commands.h"

namespace sorvek {

CommandProc command_procedure(CommandId id) {
    switch (id) {
        case CommandId::LogoutAdmin: return logout_admin;
        case CommandId::GetAdminSessionStatus: return get_admin_session_status;
        default: return nullptr;
    }
}

}  // namespace sorvek
