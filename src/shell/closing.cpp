#include "shell/closing.h"

#include "shell/main_thread.h"
#include "shell/page_events.h"
#include "shell/smoke_probe.h"

namespace sorvek {

namespace {
// Destroying the window (rather than asking it to close) also works while a modal dialog holds
// the grab, where GTK drops a delete event for the main window. Its "destroy" ends the main loop.
void close_now(ShellContext& shell) {
    GtkWindow* window = shell.window;
    if (!window) return;
    shell.window = nullptr;
    shell.view = nullptr;  // goes with the window
    gtk_widget_destroy(GTK_WIDGET(window));
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    request_close(*static_cast<ShellContext*>(data));
    return TRUE;  // the window goes only through close_now, once the decision allows it
}
}  // namespace

void request_close(ShellContext& shell) {
    if (shell.close_approved) return close_now(shell);
    if (shell.closing_backup_running) return;  // one backup at a time; this request waits for none
    shell.closing_backup_running = true;
    shell.commands.post([&shell] {
        ClosingDecision decision = run_closing_backup(shell.state, shell.closing_backup);
        run_on_main_thread([&shell, decision = std::move(decision)] {
            shell.closing_backup_running = false;
            if (decision.close) {
                shell.close_approved = true;
                close_now(shell);
                return;
            }
            const std::string sentence = decision.failure.value_or("");
            if (shell.options.trace) trace_line("close refused " + sentence);
            emit_page_event(shell.view, kShutdownBackupFailed, Json(sentence));
        });
    });
}

void install_close_guard(ShellContext& shell) {
    g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete_event), &shell);
}

}  // namespace sorvek
