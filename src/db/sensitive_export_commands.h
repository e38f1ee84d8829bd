// The command wrappers of the sensitive exports: the plaintext copy, the migration summary and
// the migration package.
#pragma once

#include "app/dispatcher.h"

namespace sorvek::commands {

Result<Json> export_plaintext_database(CommandContext& call);
Result<Json> get_cloud_migration_summary(CommandContext& call);
Result<Json> create_cloud_migration_package(CommandContext& call);

}  // namespace sorvek::commands
