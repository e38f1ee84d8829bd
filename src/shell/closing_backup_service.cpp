/*
 * Adapts create_backup to the close request's callback, keeping the platform inside it and passing
 * on only success or the error.
 */
#include "shell/closing_backup_service.h"

#include "db/named_backup.h"

namespace sorvek {

ClosingBackupFn closing_backup_service(Platform platform) {
    return [platform = std::move(platform)](const std::filesystem::path& database) -> Status {
        auto written = create_backup(platform, database, kClosingBackupPrefix, kClosingBackupLabel);
        if (!written) return fail(written.error());
        return {};
    };
}

}  // namespace sorvek
