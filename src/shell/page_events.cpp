/*
 * Runs the event's script in the view without waiting for a result; a null view, as after the
 * window has closed, drops the event.
 */
#include "shell/page_events.h"

#include "bridge/page_event.h"

namespace sorvek {

void emit_page_event(WebKitWebView* view, std::string_view name, const Json& payload) {
    if (!view) return;
    const std::string script = page_event_script(name, payload);
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace sorvek
