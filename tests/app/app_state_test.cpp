/*
 * Checks the guards around the application state: the idle limit of the admin session, the
 * selected database path, and slots whose lock holder failed. Session tests share a fake clock
 * with the state, so idle time passes only through advance calls. A gated request renews the
 * session, while a status query merely reports it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/app_state.h"
#include "support/fake_clock.h"

namespace sorvek {
namespace {

using namespace std::chrono_literals;
constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";

struct SessionTest : ::testing::Test {
    test::FakeClock clock;
    AppState state{clock.source()};

    // The slot's lock is released on return, before a test calls functions that work on the same
    // state.
    void open_session() {
        auto slot = state.admin_session.lock();
        ASSERT_TRUE(slot);
        start_admin_session(state, *slot);
    }
    // Yields no value for an inactive session, which keeps it distinct from an active one with 0
    // whole seconds left.
    std::optional<std::uint64_t> seconds_left() {
        auto status = admin_session_status(state);
        EXPECT_TRUE(status);
        return status->active ? status->seconds_left : std::nullopt;
    }
};

TEST_F(SessionTest, GateRenewsBelowTheLimitAndClosesAtIt) {
    open_session();
    clock.advance(1799.9s);
    ASSERT_TRUE(require_admin_session(state));
    EXPECT_EQ(seconds_left(), 1800u);  // renewed just now

    // The gate above renewed the session, so this is a full 1800 s of idle time, and the limit
    // itself already counts as expired.
    clock.advance(1800.0s);
    EXPECT_EQ(require_admin_session(state).error(), kAdminRequired);
    auto status = admin_session_status(state);
    EXPECT_FALSE(status->active);
    EXPECT_FALSE(status->seconds_left);
    // The session is gone, not merely refused once.
    clock.advance(-1000.0s);
    EXPECT_EQ(require_admin_session(state).error(), kAdminRequired);
}

TEST_F(SessionTest, SecondsLeftRoundDownAndStatusNeverRenews) {
    EXPECT_EQ(require_admin_session(state).error(), kAdminRequired);  // no session at all
    EXPECT_FALSE(seconds_left());
    open_session();
    // Pairs of seconds since opening and expected seconds left. At 10.3 s, 1789.7 remain and 1789
    // is reported; at 1799.5 s the session is still active with 0.
    const std::pair<double, std::uint64_t> table[] = {{0, 1800}, {0.5, 1799}, {10.3, 1789}, {1799.5, 0}};
    double elapsed = 0;
    for (auto [at, left] : table) {
        // The table holds absolute times, so the clock moves by the difference: from 0.5 to 10.3
        // it advances 9.8 s.
        clock.advance(std::chrono::duration<double>(at - elapsed));
        elapsed = at;
        EXPECT_EQ(seconds_left(), left) << at;
    }
    clock.advance(0.5s);  // 1800.0 s idle: polling never kept it alive
    EXPECT_FALSE(seconds_left());
}

TEST(AppStateGuards, SelectedPathAndPoisonedSlots) {
    AppState state;
    EXPECT_EQ(selected_database_path(state).error(), "Sorvek veritabanı bulunamadı.");
    {
        auto slot = state.selected_database.lock();
        **slot = std::filesystem::path("/tmp/x/sorvek.db");
    }
    EXPECT_EQ(*selected_database_path(state), "/tmp/x/sorvek.db");

    // A holder that ends abnormally poisons the slot for the rest of the run.
    auto poison = [](auto& slot) {
        // The guard is destroyed while the exception unwinds, and that is what poisons the slot.
        try {
            auto guard = slot.lock();
            throw std::runtime_error("fault");
        } catch (const std::runtime_error&) {
        }
    };
    poison(state.selected_database);
    poison(state.admin_session);
    EXPECT_EQ(selected_database_path(state).error(), "Veritabanı durumu okunamadı.");
    EXPECT_EQ(require_admin_session(state).error(), "Yönetici oturum durumu okunamadı.");
    EXPECT_EQ(admin_session_status(state).error(), "Yönetici oturum durumu okunamadı.");
    EXPECT_FALSE(state.admin_session.lock());
    EXPECT_TRUE(state.login_limiter.lock());  // other slots are not affected
}

}  // namespace
}  // namespace sorvek
