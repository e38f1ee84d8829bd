// The administrator's password change and the move of an older database to the credential store.
#pragma once

#include "app/dispatcher.h"

namespace sorvek {

Result<Json> change_admin_password(CommandContext& call);
Result<Json> upgrade_database_security(CommandContext& call);

}  // namespace sorvek
