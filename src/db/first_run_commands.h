// The commands the page uses before any database work: the start state, the first-run creation
// and the recovery of access with the recovery password.
#pragma once

#include "app/dispatcher.h"

namespace sorvek {

Result<Json> bootstrap_state(CommandContext& call);
Result<Json> initialize_new_database(CommandContext& call);
Result<Json> recover_default_database_access(CommandContext& call);

}  // namespace sorvek
