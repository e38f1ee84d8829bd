// The lock-out that grows after repeated wrong administrator passwords. The functions work on a
// LoginLimiter whose lock the caller holds, with "now" read from the monotonic clock.
#pragma once

#include <cstdint>
#include <optional>

#include "common/clock.h"
#include "common/result.h"

namespace sorvek {

struct LoginLimiter {
    std::optional<MonoInstant> locked_until;
    std::uint32_t failures = 0;
};

// Refuses while a lock-out runs, naming the whole seconds left (at least 1); an attempt refused
// here is not counted. A lock-out that has ended is cleared and the failure count kept.
Status check_login_lockout(LoginLimiter& limiter, MonoInstant now);

// Counts one failed login. From the third in a row each failure locks logins for
// 2^(failures - 3) seconds, at most 128.
void register_failed_login(LoginLimiter& limiter, MonoInstant now);

// A successful login clears the count and any lock-out.
void register_successful_login(LoginLimiter& limiter);

}  // namespace sorvek
