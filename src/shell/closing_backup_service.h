// The backup service the close request uses.
#pragma once

#include "app/closing_backup.h"
#include "platform/platform.h"

namespace sorvek {

// A verified named backup of the selected database, "sorvek_2_0_kapanis_<stamp>.backup" in its
// backup folder; the result's path and sentence are not needed by the close.
ClosingBackupFn closing_backup_service(Platform platform);

}  // namespace sorvek
