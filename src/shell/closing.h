// The main window's close request: the closing backup runs on the command thread, behind the
// commands already sent; the window closes when it succeeds (or is not needed) and stays open,
// with the page told why, when it fails.
#pragma once

#include "shell/shell_context.h"

namespace sorvek {

// Connects the window's close button to the page's unload guard and then to request_close.
void install_close_guard(ShellContext& shell);

// One close request: from a stop signal directly, from the close button once the page agreed.
void request_close(ShellContext& shell);

}  // namespace sorvek
