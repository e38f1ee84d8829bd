#include "shell/app.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

#include <glib-unix.h>

#include "db/migration_work_folder.h"
#include "platform/production_platform.h"
#include "platform/user_locale.h"
#include "shell/closing.h"
#include "shell/closing_backup_service.h"
#include "shell/restart.h"
#include "shell/window.h"

namespace sorvek {

namespace {
ShellOptions read_options(int argc, char** argv) {
    ShellOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exit-after-load") == 0) options.exit_after_load = true;
        if (std::strcmp(argv[i], "--trace") == 0) options.trace = true;
    }
    return options;
}

std::filesystem::path own_executable(const char* argv0) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::absolute(argv0) : path;
}

// A windowed program has no console to speak of: the message goes to stderr and a message box.
int fatal(const std::string& cause) {
    const std::string text = "Sorvek Zozeduduv başlatılamadı: " + cause;
    std::fprintf(stderr, "%s\n", text.c_str());
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return 1;
}

// SIGTERM and SIGINT ask the window to close, so the closing backup still runs.
gboolean on_stop_signal(gpointer data) {
    auto& shell = *static_cast<ShellContext*>(data);
    request_close(shell);
    return G_SOURCE_CONTINUE;
}
}  // namespace

int run(int argc, char** argv) {
    take_user_locale();
    gtk_disable_setlocale();  // gtk_init would take LC_NUMERIC from the desktop again
    remove_leftover_migration_folders();
    remember_command_line(argc, argv);
    g_set_prgname("sorvek");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "Sorvek Zozeduduv başlatılamadı: ekran bulunamadı.\n");
        return 1;
    }
    Platform platform = make_production_platform();
    ClosingBackupFn closing_backup = closing_backup_service(platform);
    auto shell = std::make_unique<ShellContext>(std::move(platform), std::move(closing_backup),
                                                own_executable(argv[0]), read_options(argc, argv),
                                                installed_updater_config());
    if (auto created = create_main_window(*shell); !created) return fatal(created.error());
    if (auto focused = setup_main_window(); !focused) return fatal(focused.error());
    if (shell->options.trace) std::printf("started pid %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    g_unix_signal_add(SIGTERM, on_stop_signal, shell.get());
    g_unix_signal_add(SIGINT, on_stop_signal, shell.get());
    gtk_main();
    // The page is gone: a command still running finishes, queued ones are dropped.
    shell->commands.finish(true);
    return 0;
}

}  // namespace sorvek
