/*
 * Runs the backup at most once successfully per flag reset, and cancels the close only when the
 * backup itself fails.
 */
#include "app/closing_backup.h"

namespace sorvek {

namespace {
bool closing_backup_taken(AppState& state) {
    auto flag = state.closing_backup_done.lock();
    return flag && **flag;  // a poisoned flag counts as not taken
}

std::optional<std::filesystem::path> database_to_back_up(AppState& state) {
    auto selected = state.selected_database.lock();
    if (!selected) return std::nullopt;  // unreadable: close without a backup
    return **selected;
}
}  // namespace

ClosingDecision run_closing_backup(AppState& state, const ClosingBackupFn& backup) {
    if (closing_backup_taken(state)) return {};
    auto database = database_to_back_up(state);
    // With no database selected or no backup service there is nothing to write, so the window may
    // close.
    if (!database || !backup) return {};
    Status written = backup(*database);
    if (!written) return ClosingDecision{false, written.error()};
    // Set only after success, so a failed backup is tried again at the next close request.
    if (auto flag = state.closing_backup_done.lock()) **flag = true;
    return {};
}

}  // namespace sorvek
