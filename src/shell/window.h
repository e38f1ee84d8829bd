// The main window: its GTK settings and its web view, which only ever shows our own page.
#pragma once

#include "shell/shell_context.h"

namespace sorvek {

inline constexpr const char* kMainWindowLabel = "main";

// Creates the window labelled "main" with its view, bridge and guards, and starts loading the page.
Status create_main_window(ShellContext& shell);

// Finds the window labelled "main" and gives it the input focus.
Status setup_main_window();

}  // namespace sorvek
