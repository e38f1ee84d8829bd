// The main window's close request: the closing backup runs on the command thread, behind the
// commands already sent; the window closes when it succeeds (or is not needed) and stays open,
// with the page told why, when it fails.
#pragma once

#include "shell/shell_context.h"

namespace sorvek {

// Connects the window's close button to request_close.
void install_close_guard(ShellContext& shell);

// One close request, from the window or a stop signal.
void request_close(ShellContext& shell);

}  // namespace sorvek
