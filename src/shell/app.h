// The program: builds the state, the window and its services, then runs the GTK loop.
#pragma once

namespace sorvek {

// Returns the process exit code when the window has closed.
int run(int argc, char** argv);

}  // namespace sorvek
