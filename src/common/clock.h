// Clocks the system reads, injectable so tests can drive time without sleeping.
#pragma once

#include <chrono>
#include <functional>

namespace sorvek {

using MonoClock = std::chrono::steady_clock;
using MonoInstant = MonoClock::time_point;
using MonotonicNow = std::function<MonoInstant()>;

inline MonoInstant real_monotonic_now() { return MonoClock::now(); }

}  // namespace sorvek
