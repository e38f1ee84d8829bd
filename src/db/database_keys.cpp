#include "db/database_keys.h"

#include "db/vault_keys.h"

namespace sorvek {

DatabaseKeys database_keys(const Platform& platform) { return vault_database_keys(platform); }

}  // namespace sorvek
