// A monotonic clock that moves only when a test moves it.
#pragma once

#include <memory>

#include "common/clock.h"

namespace sorvek::test {

struct FakeClock {
    std::shared_ptr<MonoInstant> instant = std::make_shared<MonoInstant>(std::chrono::hours(1000));

    MonotonicNow source() const {
        return [i = instant] { return *i; };
    }
    void advance(std::chrono::duration<double> by) {
        *instant += std::chrono::duration_cast<MonoClock::duration>(by);
    }
};

}  // namespace sorvek::test
