// The keys of this machine for opening a database, as the key vault supplies them.
#pragma once

#include "db/connection.h"
#include "db/key_vault.h"
#include "platform/platform.h"

namespace sorvek {

// The key choice's sources as the platform provides them. The platform must outlive the result.
DatabaseKeys database_keys(const Platform& platform);

}  // namespace sorvek
