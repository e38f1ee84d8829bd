/*
 * Drives the login limiter with instants chosen by the tests, so no real time passes. Its state is
 * a failure count and an optional end of the lock-out. A check either refuses or clears a lock-out
 * that is over; registering a failure then raises the count and, from the third on, sets a new
 * end.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "auth/login_limiter.h"

namespace sorvek {
namespace {

using namespace std::chrono_literals;

const MonoInstant t0 = MonoInstant{} + 1000h;

std::string lockout_sentence(int seconds) {
    return "Çok sayıda hatalı parola denemesi yapıldı. " + std::to_string(seconds) + " saniye sonra yeniden deneyin.";
}

// Lock-out (in seconds, 0 for none) set by each failure of a run, every failure made once the
// previous lock-out is over.
std::vector<long long> lockouts_of_a_run(LoginLimiter& limiter, int failures, MonoInstant& now) {
    std::vector<long long> lockouts;
    for (int i = 0; i < failures; ++i) {
        EXPECT_TRUE(check_login_lockout(limiter, now)) << "failure " << i + 1;
        register_failed_login(limiter, now);
        if (!limiter.locked_until) {
            lockouts.push_back(0);
            continue;
        }
        const auto lock = *limiter.locked_until - now;
        lockouts.push_back(std::chrono::duration_cast<std::chrono::seconds>(lock).count());
        // Jumps to the exact end, which the check of the next round must accept. The caller's
        // instant moves too, so a second run can go on from there.
        now = *limiter.locked_until;
    }
    return lockouts;
}

TEST(LoginLimiter, LockOutDoublesFromTheThirdFailureUpTo128Seconds) {
    LoginLimiter limiter;
    MonoInstant now = t0;
    // From the third failure the lock-out is 2^(n-3) seconds: 1 for the third, 128 for the tenth,
    // and still 128 for the two after it.
    EXPECT_EQ(lockouts_of_a_run(limiter, 12, now),
              (std::vector<long long>{0, 0, 1, 2, 4, 8, 16, 32, 64, 128, 128, 128}));
    EXPECT_EQ(limiter.failures, 12u);

    // A successful login brings the next lock-out back to the third failure.
    register_successful_login(limiter);
    EXPECT_EQ(limiter.failures, 0u);
    EXPECT_FALSE(limiter.locked_until);
    EXPECT_EQ(lockouts_of_a_run(limiter, 4, now), (std::vector<long long>{0, 0, 1, 2}));
}

TEST(LoginLimiter, AttemptDuringALockOutIsRefusedAndNotCounted) {
    LoginLimiter limiter;
    for (int i = 0; i < 3; ++i) register_failed_login(limiter, t0);
    const Status refused = check_login_lockout(limiter, t0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), lockout_sentence(1));
    EXPECT_EQ(limiter.failures, 3u);
    EXPECT_EQ(limiter.locked_until, t0 + 1s);

    // The lock-out ends exactly at its instant: cleared, with the count kept.
    EXPECT_TRUE(check_login_lockout(limiter, t0 + 1s));
    EXPECT_FALSE(limiter.locked_until);
    EXPECT_EQ(limiter.failures, 3u);
}

TEST(LoginLimiter, SecondsLeftAreRoundedDownButAtLeastOne) {
    struct Case {
        std::chrono::nanoseconds left;
        int shown;
    };
    // 127600 ms shows 127 because the fraction is cut. 1 ns would be cut to 0, which would invite
    // a retry while the lock-out still holds, so 1 is the least shown.
    const std::vector<Case> cases = {{200ms, 1}, {400ms, 1}, {1ns, 1}, {1s, 1}, {1999ms, 1},
                                     {2s, 2},    {127600ms, 127}, {128s, 128}};
    for (const Case& c : cases) {
        LoginLimiter limiter{t0 + c.left, 3};
        const Status refused = check_login_lockout(limiter, t0);
        ASSERT_FALSE(refused) << c.left.count();
        EXPECT_EQ(refused.error(), lockout_sentence(c.shown)) << c.left.count();
        EXPECT_EQ(limiter.locked_until, t0 + c.left);
    }
}

TEST(LoginLimiter, FailureCountStopsAtItsLargestValue) {
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    // One below the largest value: the first failure reaches it and the second must not wrap to 0,
    // which would give the caller free attempts again.
    LoginLimiter limiter{std::nullopt, max - 1};
    register_failed_login(limiter, t0);
    EXPECT_EQ(limiter.failures, max);
    register_failed_login(limiter, t0);
    EXPECT_EQ(limiter.failures, max);
    EXPECT_EQ(limiter.locked_until, t0 + 128s);
}

}  // namespace
}  // namespace sorvek
