/*
 * Each command passes its gates in order, ending at the first failure, whose error becomes the
 * answer. Reading opens the selected database read-only, saving opens it read-write.
 */
#include "settings/settings_commands.h"
#include "app/command_db.h"
#include "settings/program_settings.h"
#include "settings/save_program_settings.h"

namespace sorvek {

Result<Json> get_program_settings_command(CommandContext& call) {
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    auto settings = get_program_settings(*db);
    if (!settings) return fail(settings.error());
    return to_json(*settings);
}

Result<Json> save_program_settings_command(CommandContext& call) {
    auto input = call.args.record("input", deserialize_program_settings);
    if (!input) return fail(input.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    // The answer is built from what the save returns, not from the input record, which has been
    // moved away here.
    auto saved = save_program_settings(*db, std::move(*input));
    if (!saved) return fail(saved.error());
    return to_json(*saved);
}

}  // namespace sorvek
