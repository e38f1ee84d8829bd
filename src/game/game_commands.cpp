#include "game/game_commands.h"

#include "app/command_db.h"
#include "game/leaderboard.h"

namespace sorvek::commands {

Result<Json> get_leaderboard(CommandContext& call) {
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    auto rows = sorvek::get_leaderboard(*db);
    if (!rows) return fail(std::move(rows.error()));
    return to_json(*rows);
}

}  // namespace sorvek::commands
