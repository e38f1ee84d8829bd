/*
 * Turns a command's context into an open connection to the selected database, or into the first
 * error met on the way, and gives the command its local date.
 */
#include "app/command_db.h"

#include <cstdio>

#include "db/connection.h"
#include "db/query_indexes.h"
#include "db/vault_keys.h"

namespace sorvek {

Result<sql::Database> open_selected_read_only(CommandContext& call) {
    auto path = selected_database_path(call.state);
    if (!path) return fail(path.error());
    return open_database_read_only(*path, vault_database_keys(call.platform));
}

Result<sql::Database> open_selected_read_write(CommandContext& call) {
    auto path = selected_database_path(call.state);
    if (!path) return fail(path.error());
    // A failed backup ends the call before any read-write connection exists.
    if (auto backup = ensure_session_safety_backup(call.state, call.platform, *path); !backup)
        return fail(backup.error());
    auto db = open_database_read_write(*path, vault_database_keys(call.platform));
    // Skipped when opening failed; that error is then returned as it is.
    if (db) ensure_query_indexes(*db);
    return db;
}

std::chrono::year_month_day command_today(CommandContext& call) { return local_today(call.platform); }

std::string command_today_text(CommandContext& call) {
    const auto day = command_today(call);
    // A four-digit year needs ten characters and the terminator; month 3 is padded to 03.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

}  // namespace sorvek
