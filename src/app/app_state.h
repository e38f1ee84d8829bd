// The application state shared by all commands: seven slots, each behind its own lock, and the
// guards every command wrapper uses (selected database, administrator gate, safety backup).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "db/database_info.h"
#include "app/slot.h"
#include "auth/login_limiter.h"
#include "common/clock.h"
#include "common/result.h"
#include "platform/platform.h"

namespace sorvek {

struct BookImportPreview;     // kept between preview_book_import and apply_book_import
struct StudentImportPreview;  // kept between preview_student_import and apply_student_import

inline constexpr auto kAdminIdleLimit = std::chrono::seconds(1800);

struct AdminSessionStatus {
    bool active = false;
    std::optional<std::uint64_t> seconds_left;
};

struct AppState {
    explicit AppState(MonotonicNow now = real_monotonic_now) : now(std::move(now)) {}

    Slot<std::optional<std::filesystem::path>> selected_database;
    Slot<std::optional<MonoInstant>> admin_session;  // instant of the last administrator activity
    Slot<LoginLimiter> login_limiter;
    Slot<std::shared_ptr<BookImportPreview>> book_import_preview;
    Slot<std::shared_ptr<StudentImportPreview>> student_import_preview;
    Slot<bool> safety_backup_done;
    Slot<bool> closing_backup_done;

    MonotonicNow now;  // the monotonic clock; tests inject their own
};

Result<std::filesystem::path> selected_database_path(AppState& state);
Status require_admin_session(AppState& state);
Result<AdminSessionStatus> admin_session_status(AppState& state);

// Opens the session: the caller holds the admin_session lock (poison already handled); released here.
void start_admin_session(AppState& state, Slot<std::optional<MonoInstant>>::Guard& locked);

// Once per selected database, before its first change: a verified safety backup.
Status ensure_session_safety_backup(AppState& state, const Platform& platform,
                                    const std::filesystem::path& database);

// Selects a database after a read-only inspection; clears both previews and both backup flags.
// Answers what the inspection read, so that the caller need not open the file again for it.
Result<DatabaseInfo> activate_database(AppState& state, const Platform& platform, std::filesystem::path database);

}  // namespace sorvek
