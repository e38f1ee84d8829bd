// Starts the program again in place of this process (after an update has replaced the executable).
#pragma once

#include "bridge/bridge.h"
#include "shell/shell_context.h"

namespace sorvek {

// Remembers the command line so the restart can repeat it.
void remember_command_line(int argc, char** argv);

// Queued behind the commands already sent, so none is cut off half-way; the page is answered only
// when the new program cannot be started.
void restart_program(ShellContext& shell, EnvelopeFn reply);

}  // namespace sorvek
