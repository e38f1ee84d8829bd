#include "shell/closing.h"

#include "shell/main_thread.h"
#include "shell/page_events.h"
#include "shell/smoke_probe.h"

namespace sorvek {

namespace {
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto& shell = *static_cast<ShellContext*>(data);
    if (shell.close_approved) return FALSE;
    if (shell.closing_backup_running) return TRUE;  // one backup at a time; this request waits for none
    shell.closing_backup_running = true;
    shell.commands.post([&shell] {
        ClosingDecision decision = run_closing_backup(shell.state, shell.closing_backup);
        run_on_main_thread([&shell, decision = std::move(decision)] {
            shell.closing_backup_running = false;
            if (decision.close) {
                shell.close_approved = true;
                gtk_window_close(shell.window);
                return;
            }
            const std::string sentence = decision.failure.value_or("");
            if (shell.options.trace) trace_line("close refused " + sentence);
            emit_page_event(shell.view, kShutdownBackupFailed, Json(sentence));
        });
    });
    return TRUE;  // held until the decision arrives
}
}  // namespace

void install_close_guard(ShellContext& shell) {
    g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete_event), &shell);
}

}  // namespace sorvek
