// The counting commands of the page: arguments in their order, then the administrator gate, the
// selected database, and the connection the action needs; then the body.
#pragma once

#include "app/dispatcher.h"

namespace sorvek::commands {

Result<Json> inventory_request(CommandContext& call);

}  // namespace sorvek::commands
