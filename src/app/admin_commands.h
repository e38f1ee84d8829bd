// The administrator's own tools: program settings, named backups and maintenance, the password
// change and the move of an older database to the credential store.
#pragma once

#include "app/dispatcher.h"
#include "db/named_backup.h"

namespace sorvek {

Result<Json> get_program_settings_command(CommandContext& call);
Result<Json> save_program_settings_command(CommandContext& call);

Result<Json> create_manual_backup(CommandContext& call);
Result<Json> maintain_database_command(CommandContext& call);
Result<Json> prepare_update_installation(CommandContext& call);

Result<Json> change_admin_password(CommandContext& call);
Result<Json> upgrade_database_security(CommandContext& call);

Json to_json(const BackupResult& result);
Json to_json(const MaintenanceResult& result);

}  // namespace sorvek
