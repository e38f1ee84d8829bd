// Which procedure runs each command. A command whose procedure is not built yet has none.
#pragma once

#include "app/dispatcher.h"

namespace sorvek {

CommandProc command_procedure(CommandId id);

}  // namespace sorvek
