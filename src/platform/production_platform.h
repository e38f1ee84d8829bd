// The real machine's services, wired in the one place where the window and the test harness build
// their Platform. Folders come from HOME and the XDG variables, so a harness started with
// temporary ones gets the same services over those folders.
#pragma once

#include <string>

#include "platform/platform.h"

namespace sorvek {

// The installation supplies the compatibility key of older databases in this variable.
inline constexpr const char* kCompatibilityKeyVariable = "SORVEK_COMPAT_KEY";

// The program that opens a saved file or a link with the desktop's handler.
inline constexpr const char* kDesktopOpener = "xdg-open";

// Wall clock, default folders, the Secret Service, the launcher (running `opener`), the Downloads
// folder and the installation's compatibility key.
Platform make_production_platform(std::string opener = kDesktopOpener);

}  // namespace sorvek
