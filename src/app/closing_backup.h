// The backup taken when the main window is asked to close: once per selected database, before the
// window may go. The backup itself is a service handed in, so the window and tests share the rules.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/app_state.h"

namespace sorvek {

// Writes one verified closing backup of the database, or answers why it could not.
using ClosingBackupFn = std::function<Status(const std::filesystem::path& database)>;

struct ClosingDecision {
    bool close = true;                    // false: cancel this close request
    std::optional<std::string> failure;  // the backup's sentence, sent to the page when cancelled
};

// Decides one close request. No lock of the state is held while the backup runs; a poisoned slot
// never blocks the close.
ClosingDecision run_closing_backup(AppState& state, const ClosingBackupFn& backup);

}  // namespace sorvek
