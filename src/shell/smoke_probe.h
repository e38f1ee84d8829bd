// What the window reports for its smoke tests (--trace, --exit-after-load): page loads, bridge
// answers, whether the page's style sheet and script took effect, and that the page can neither
// open a window nor navigate elsewhere.
#pragma once

#include <string>

#include "shell/shell_context.h"

namespace sorvek {

void trace_page_loads(WebKitWebView* view);

// One line on stdout, flushed at once (tests read it while the window runs).
void trace_line(const std::string& line);

// Called for every answer sent to the page; after the first command's answer it probes the page
// and, with --exit-after-load, closes the window.
void report_for_smoke_test(ShellContext& shell, const std::string& trace, const std::string& envelope);

}  // namespace sorvek
