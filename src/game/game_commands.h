// The command wrappers of the reading game: arguments, guards, connection, operation, answer.
#pragma once

#include "app/dispatcher.h"

namespace sorvek::commands {

// No administrator session: the duty desk shows the leaderboard too.
Result<Json> get_leaderboard(CommandContext& call);

}  // namespace sorvek::commands
