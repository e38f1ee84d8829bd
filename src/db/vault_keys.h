// The keys the connection opens a database with, supplied by the key vault: the envelope beside
// the file, the device key in the system's credential store, the installation's compatibility key.
#pragma once

#include "db/connection.h"
#include "platform/platform.h"

namespace sorvek {

// The platform must outlive the keys.
DatabaseKeys vault_database_keys(const Platform& platform);

}  // namespace sorvek
