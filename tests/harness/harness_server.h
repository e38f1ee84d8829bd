// The harness's HTTP side: the built page at / and the bridge at POST /call.
#pragma once

#include "app/app_state.h"
#include "harness_options.h"
#include "platform/platform.h"

namespace sorvek {

// Runs until stop_harness_server is called (from the SIGTERM handler); prints the listening line.
int run_harness_server(const HarnessOptions& options, AppState& state, Platform& platform);

void stop_harness_server();

}  // namespace sorvek
