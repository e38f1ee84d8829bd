// Everything the window's hooks share for the life of the program.
#pragma once

#include <filesystem>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/app_state.h"
#include "app/closing_backup.h"
#include "common/serial_worker.h"
#include "platform/platform.h"
#include "shell/updater_service.h"

namespace sorvek {

// Flags for smoke tests of the real window.
struct ShellOptions {
    bool trace = false;            // --trace: page loads and bridge answers on stdout
    bool exit_after_load = false;  // --exit-after-load: close once the page's first command is answered
};

struct ShellContext {
    ShellContext(Platform platform, ClosingBackupFn backup, std::filesystem::path executable, ShellOptions options,
                 UpdaterConfig updates)
        : platform(std::move(platform)), closing_backup(std::move(backup)), executable(std::move(executable)),
          options(options), updater(std::move(updates)) {}

    AppState state;
    Platform platform;
    ClosingBackupFn closing_backup;
    std::filesystem::path executable;
    ShellOptions options;

    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;

    SerialWorker commands;  // the page's commands and the closing backup, one at a time, in order
    UpdaterService updater;

    bool closing_backup_running = false;
    bool close_approved = false;  // the next close request goes ahead without asking again
    bool first_command_answered = false;
};

}  // namespace sorvek
