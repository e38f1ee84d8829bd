// The window's end of the page bridge: the script message handler "sorvek" with replies.
#pragma once

#include "shell/shell_context.h"

namespace sorvek {

inline constexpr const char* kBridgeHandlerName = "sorvek";

// Registers the handler on the view's content manager; fails when WebKit refuses it.
bool install_bridge(ShellContext& shell, WebKitUserContentManager* manager);

}  // namespace sorvek
