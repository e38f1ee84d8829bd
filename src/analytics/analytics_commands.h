// The analysis commands of the page: arguments, guards, connection, operation, answer.
#pragma once

#include "app/dispatcher.h"

namespace sorvek::commands {

// No administrator session: the duty desk sees the charts too.
Result<Json> get_graphical_analysis(CommandContext& call);
// The administrator's workbook of the same figures in the Downloads folder.
Result<Json> export_graphical_analysis(CommandContext& call);

}  // namespace sorvek::commands
