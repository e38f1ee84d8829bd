// Back end -> page: a DOM event on the page's window (see bridge/page_event.h).
#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

inline constexpr const char* kShutdownBackupFailed = "shutdown-backup-failed";

// Failures to deliver are ignored: the page may be gone already.
void emit_page_event(WebKitWebView* view, std::string_view name, const Json& payload);

}  // namespace sorvek
