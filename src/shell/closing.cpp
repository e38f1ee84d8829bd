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

// The close button asks the page first: while it holds work that a close would lose (the counting
// view's queued barcodes), its unload guard lets the person stay. WebKit answers with the view's
// "close" signal once the page agrees; only then does the closing backup run.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto& shell = *static_cast<ShellContext*>(data);
    if (shell.close_approved || shell.closing_backup_running || !shell.view) {
        request_close(shell);
    } else {
        if (shell.options.trace) trace_line("close asked the page");
        webkit_web_view_try_close(shell.view);
    }
    return TRUE;  // the window goes only through close_now, once the decision allows it
}

void on_page_agreed_to_close(WebKitWebView*, gpointer data) {
    auto& shell = *static_cast<ShellContext*>(data);
    if (shell.options.trace) trace_line("page agreed to close");
    request_close(shell);
}

// In trace mode the smoke test sees that the page's unload guard asked; WebKit's own dialog answers.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto& shell = *static_cast<ShellContext*>(data);
    if (shell.options.trace && webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        trace_line("page asked to stay");
    return FALSE;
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
    if (shell.view) {
        g_signal_connect(shell.view, "close", G_CALLBACK(on_page_agreed_to_close), &shell);
        g_signal_connect(shell.view, "script-dialog", G_CALLBACK(on_script_dialog), &shell);
    }
}

}  // namespace sorvek
