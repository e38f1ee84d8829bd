#include "inventory/inventory_commands.h"

#include "app/command_db.h"
#include "inventory/inventory_actions.h"

namespace sorvek::commands {

namespace {

std::function<std::chrono::system_clock::time_point()> wall_clock(const Platform& platform) {
    if (platform.wall_now) return platform.wall_now;
    return [] { return std::chrono::system_clock::now(); };
}

}  // namespace

Result<Json> inventory_request(CommandContext& call) {
    auto action = call.args.text("action");
    if (!action) return fail(action.error());
    auto data = call.args.json_value("data");
    if (!data) return fail(data.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    // Only the exact action "state" reads without the safety backup; every other text, one the
    // body will refuse included, is treated as a change.
    auto db = *action == "state" ? open_selected_read_only(call) : open_selected_read_write(call);
    if (!db) return fail(db.error());
    auto state = sorvek::inventory_request(*db, *action, *data, wall_clock(call.platform));
    if (!state) return fail(state.error());
    (*state)["canWrite"] = true;
    return state;
}

}  // namespace sorvek::commands
