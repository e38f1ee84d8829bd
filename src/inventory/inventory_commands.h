// The counting commands of the page: arguments in their order, then the administrator gate, the
// selected database, the Downloads folder where a file is written, and the connection the action
// needs; then the body.
#pragma once

#include "app/dispatcher.h"

namespace sorvek::commands {

Result<Json> inventory_request(CommandContext& call);
Result<Json> inventory_report(CommandContext& call);
Result<Json> export_inventory_xlsx(CommandContext& call);
Result<Json> save_inventory_pdf(CommandContext& call);

}  // namespace sorvek::commands
