// The administrator session commands: login, logout and the session status.
#pragma once

#include "app/dispatcher.h"

namespace sorvek {

Result<Json> login_admin(CommandContext& call);
Result<Json> logout_admin(CommandContext& call);
Result<Json> get_admin_session_status(CommandContext& call);

}  // namespace sorvek
