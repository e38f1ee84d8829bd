#include "db/backup_commands.h"

namespace sorvek {

Json to_json(const BackupResult& result) {
    Json out = Json::object();
    out["path"] = result.path.string();
    out["sizeBytes"] = result.size_bytes;
    out["message"] = result.message;
    return out;
}

Json to_json(const MaintenanceResult& result) {
    Json out = Json::object();
    out["backupPath"] = result.backup_path.string();
    out["beforeBytes"] = result.before_bytes;
    out["afterBytes"] = result.after_bytes;
    out["reclaimedBytes"] = result.reclaimed_bytes;
    out["message"] = result.message;
    return out;
}

namespace {

Result<Json> manual_backup_of_selection(CommandContext& call) {
    auto path = selected_database_path(call.state);
    if (!path) return fail(path.error());
    auto backup = create_backup(call.platform, *path, kManualBackupPrefix, kManualBackupLabel);
    if (!backup) return fail(backup.error());
    return to_json(*backup);
}

}  // namespace

Result<Json> create_manual_backup(CommandContext& call) {
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    return manual_backup_of_selection(call);
}

// Before an update is installed, in either role: the installer may run from duty mode.
Result<Json> prepare_update_installation(CommandContext& call) { return manual_backup_of_selection(call); }

// The body takes its own backup before it compacts, so no safety backup is taken here.
Result<Json> maintain_database_command(CommandContext& call) {
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto path = selected_database_path(call.state);
    if (!path) return fail(path.error());
    auto result = maintain_database(call.platform, *path);
    if (!result) return fail(result.error());
    return to_json(*result);
}

}  // namespace sorvek
