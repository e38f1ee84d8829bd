/*
 * Prints what the window's smoke tests read from stdout and, on request, closes the window by
 * itself. Answers sent to the page pass through report_for_smoke_test, which goes beyond tracing
 * just once, on the first answer whose trace starts with "cmd ". From there the page scripts run
 * asynchronously, and a timer ends the run through request_close.
 */
#include "shell/smoke_probe.h"

#include <cstdio>

#include "shell/closing.h"

namespace sorvek {

namespace {
constexpr const char* kPageProbe =
    "JSON.stringify({theme: document.documentElement.dataset.theme || null,"
    " topbarBorder: getComputedStyle(document.querySelector('.topbar')).borderBottomWidth})";

constexpr const char* kEscapeAttempts =
    "const opened = window.open('sorvek://app/index.html') !== null;"
    "setTimeout(() => location.assign('https://example.invalid/'), 0);"
    "opened";

// Runs a script in the page and prints its result as text after `label`.
void evaluate_and_print(WebKitWebView* view, const char* script, const char* label) {
    // WebKit hands `label` back only when the script has finished, so it must outlive this call;
    // string literals do. A script that throws yields no value and prints "unknown".
    webkit_web_view_evaluate_javascript(
        view, script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            gchar* text = value ? jsc_value_to_string(value) : nullptr;
            trace_line(std::string(static_cast<const char*>(data)) + " " + (text ? text : "unknown"));
            g_free(text);
            if (value) g_object_unref(value);
        },
        const_cast<char*>(label));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) trace_line(std::string("page loaded ") + webkit_web_view_get_uri(view));
}

gboolean report_and_close(gpointer data) {
    auto& shell = *static_cast<ShellContext*>(data);
    if (!shell.window) return G_SOURCE_REMOVE;  // already closed
    int width = 0, height = 0;
    gtk_window_get_size(shell.window, &width, &height);
    trace_line(std::string("page address ") + webkit_web_view_get_uri(shell.view));
    trace_line("window size " + std::to_string(width) + "x" + std::to_string(height));
    request_close(shell);
    return G_SOURCE_REMOVE;
}
}  // namespace

void trace_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void trace_page_loads(WebKitWebView* view) { g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr); }

void report_for_smoke_test(ShellContext& shell, const std::string& trace, const std::string& envelope) {
    if (shell.options.trace) trace_line("bridge " + trace + " " + envelope);
    // With position 0, rfind matches only at the start, so this is a prefix test.
    if (trace.rfind("cmd ", 0) != 0 || shell.first_command_answered) return;
    // Set before the probes start, so that later command answers can't start a second probe or
    // timer.
    shell.first_command_answered = true;
    // The page's script has run by now: its first command came from it.
    if (shell.options.trace) evaluate_and_print(shell.view, kPageProbe, "page state");
    if (!shell.options.exit_after_load) return;
    evaluate_and_print(shell.view, kEscapeAttempts, "new window opened");
    // The one-second wait leaves time for the deferred navigation to be refused or to happen; the
    // address printed by report_and_close shows which it was.
    g_timeout_add(1000, report_and_close, &shell);
}

}  // namespace sorvek
