// The application state record the page learns the role, session and database from.
#pragma once

#include <optional>

#include "app/app_state.h"
#include "app/command_args.h"
#include "common/app_version.h"
#include "db/database_info.h"

namespace sorvek {

struct BootstrapState {
    std::string app_version = kAppVersion;
    std::string role;  // "ADMIN" or "NOBETCI"
    std::optional<std::uint64_t> admin_session_seconds_left;
    std::optional<DatabaseInfo> database;
    bool setup_required = true;
};

// `known` is the information of the selected database when the caller has just read it (an
// activation's inspection); it is not read a second time then.
Result<BootstrapState> build_bootstrap_state(AppState& state, const Platform& platform,
                                             std::optional<DatabaseInfo> known = std::nullopt);

Json to_json(const BootstrapState& record);
Json to_json(const AdminSessionStatus& record);

}  // namespace sorvek
