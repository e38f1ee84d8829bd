// The harness's HTTP side: the built page at / and the bridge at POST /call.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/app_state.h"
#include "common/clock.h"
#include "harness_options.h"
#include "platform/platform.h"

namespace sorvek {

// The monotonic clock the harness's AppState reads: the real one, moved ahead by POST /clock when
// --clock-control is given, so browser tests reach the session's end without waiting for it.
struct HarnessClock {
    std::atomic<std::int64_t> ahead_seconds{0};
    MonoInstant now() const { return real_monotonic_now() + std::chrono::seconds(ahead_seconds.load()); }
};

// Runs until stop_harness_server is called (from the SIGTERM handler); prints the listening line.
int run_harness_server(const HarnessOptions& options, AppState& state, Platform& platform, HarnessClock& clock);

void stop_harness_server();

}  // namespace sorvek
