#include "app/command_table.h"

#include "app/admin_commands.h"
#include "app/first_run_commands.h"
#include "app/session_commands.h"

namespace sorvek {

CommandProc command_procedure(CommandId id) {
    switch (id) {
        case CommandId::BootstrapState: return bootstrap_state;
        case CommandId::InitializeNewDatabase: return initialize_new_database;
        case CommandId::RecoverDefaultDatabaseAccess: return recover_default_database_access;
        case CommandId::LoginAdmin: return login_admin;
        case CommandId::LogoutAdmin: return logout_admin;
        case CommandId::GetAdminSessionStatus: return get_admin_session_status;
        case CommandId::GetProgramSettings: return get_program_settings_command;
        case CommandId::SaveProgramSettings: return save_program_settings_command;
        case CommandId::CreateManualBackup: return create_manual_backup;
        case CommandId::MaintainDatabase: return maintain_database_command;
        case CommandId::PrepareUpdateInstallation: return prepare_update_installation;
        case CommandId::ChangeAdminPassword: return change_admin_password;
        case CommandId::UpgradeDatabaseSecurity: return upgrade_database_security;
        default: return nullptr;
    }
}

}  // namespace sorvek
