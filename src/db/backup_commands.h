// The administrator's named backups and maintenance, and the backup taken before an update.
#pragma once

#include "app/dispatcher.h"
#include "db/named_backup.h"

namespace sorvek {

Result<Json> create_manual_backup(CommandContext& call);
Result<Json> maintain_database_command(CommandContext& call);
Result<Json> prepare_update_installation(CommandContext& call);

Json to_json(const BackupResult& result);
Json to_json(const MaintenanceResult& result);

}  // namespace sorvek
