/*
 * Slows repeated password guesses by doubling the wait with each further failure, up to a cap. A
 * caller checks the lock-out before it verifies a password and then registers the outcome on the
 * same limiter.
 */
#include "auth/login_limiter.h"

#include <algorithm>
#include <limits>
#include <string>

namespace sorvek {

namespace {

constexpr std::uint32_t kFreeFailures = 2;  // the third failure in a row starts the lock-out
constexpr std::uint32_t kMaxDoublings = 7;  // 2^7 = 128 seconds at most

}  // namespace

Status check_login_lockout(LoginLimiter& limiter, MonoInstant now) {
    if (!limiter.locked_until) return {};
    if (now < *limiter.locked_until) {
        // Rounded down: 3.9 seconds left become 3, and 0.4 become 0, which the next line raises to
        // 1.
        const auto left = std::chrono::floor<std::chrono::seconds>(*limiter.locked_until - now);
        const long long seconds = std::max<long long>(left.count(), 1);
        return fail("Çok sayıda hatalı parola denemesi yapıldı. " + std::to_string(seconds) +
                    " saniye sonra yeniden deneyin.");
    }
    limiter.locked_until.reset();
    return {};
}

void register_failed_login(LoginLimiter& limiter, MonoInstant now) {
    if (limiter.failures < std::numeric_limits<std::uint32_t>::max()) ++limiter.failures;
    if (limiter.failures <= kFreeFailures) return;
    // The return above keeps this unsigned subtraction from wrapping. Five failures give 5 - 2 - 1
    // = 2 doublings, so 4 seconds; ten or more give 128.
    const std::uint32_t doublings = std::min(limiter.failures - kFreeFailures - 1, kMaxDoublings);
    limiter.locked_until = now + std::chrono::seconds(1LL << doublings);
}

void register_successful_login(LoginLimiter& limiter) {
    limiter.failures = 0;
    limiter.locked_until.reset();
}

}  // namespace sorvek
