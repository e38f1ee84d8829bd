// The backup service the close request uses.
#pragma once

#include "app/closing_backup.h"

namespace sorvek {

ClosingBackupFn closing_backup_service();

}  // namespace sorvek
