/*
 * Sends commands by name through the dispatcher and checks whether the name was handled, how many
 * replies came back and the exact JSON of the value. Each test has its own state, timed by a fake
 * clock, so the seconds left of a session can be compared exactly.
 */
#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "support/dispatch.h"
#include "support/fake_clock.h"

namespace sorvek {
namespace {

using namespace std::chrono_literals;

struct DispatcherTest : ::testing::Test {
    // Must stay above state, whose initializer calls clock.source(); members are built in
    // declaration order.
    test::FakeClock clock;
    AppState state{clock.source()};
    Platform platform;
};

TEST_F(DispatcherTest, UnknownNamesAreLeftToTheShellUnanswered) {
    for (const char* name : {"Get_admin_session_status", "get_admin_session_status ", "logout", "no_such_command"}) {
        auto answer = test::call(state, platform, name);
        EXPECT_FALSE(answer.handled) << name;
        EXPECT_EQ(answer.replies, 0) << name;
    }
    EXPECT_EQ(unknown_command_text("x_y"), R"("command x_y not found")");
}

TEST_F(DispatcherTest, SessionStatusAndLogoutAnswerOnceWithTheirRecords) {
    auto status = test::call(state, platform, "get_admin_session_status", R"({"state":1,"app":2})");
    ASSERT_TRUE(status.handled);
    EXPECT_EQ(status.replies, 1);
    EXPECT_TRUE(status.ok);
    EXPECT_EQ(status.value.dump(), R"({"active":false,"secondsLeft":null})");

    {
        // The inner scope drops the guard before the next command, which reads the same slot.
        auto slot = state.admin_session.lock();
        start_admin_session(state, *slot);
    }
    clock.advance(0.4s);
    status = test::call(state, platform, "get_admin_session_status");
    // A session of 1800 s has 1799.6 s left here; the answer drops the fraction.
    EXPECT_EQ(status.value.dump(), R"({"active":true,"secondsLeft":1799})");

    auto logout = test::call(state, platform, "logout_admin");
    EXPECT_EQ(logout.replies, 1);
    EXPECT_TRUE(logout.ok);
    EXPECT_EQ(logout.value.dump(),
              R"({"appVersion":"2.1.2","role":"NOBETCI","adminSessionSecondsLeft":null,"database":null,"setupRequired":true})");
    // logout without a session answers the same record
    EXPECT_EQ(test::call(state, platform, "logout_admin").value, logout.value);
}

TEST_F(DispatcherTest, FailuresTravelAsTheBareSentence) {
    try {
        auto guard = state.admin_session.lock();
        // Leaving the scope by an exception while the guard is held poisons the slot, so the next
        // command that locks it has to refuse.
        throw 1;
    } catch (int) {
    }
    auto answer = test::call(state, platform, "get_admin_session_status");
    EXPECT_EQ(answer.replies, 1);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value.dump(), R"("Yönetici oturum durumu okunamadı.")");
    EXPECT_EQ(to_invoke_error("Sorvek veritabanı bulunamadı."), R"("Sorvek veritabanı bulunamadı.")");
}

}  // namespace
}  // namespace sorvek
