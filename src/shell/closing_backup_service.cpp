#include "shell/closing_backup_service.h"

namespace sorvek {

// The closing backup is create_backup(database, "sorvek_2_0_kapanis", "Kapanış yedeği") of the
// backup module. Until that module is part of the build there is no service: no database can be
// selected either, so every close goes ahead.
ClosingBackupFn closing_backup_service() { return nullptr; }

}  // namespace sorvek
