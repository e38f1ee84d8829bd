#include <gtest/gtest.h>

#include "support/admin_fixture.h"

namespace sorvek {
namespace {

using namespace std::chrono_literals;

class ArgumentErrors : public test::AdminFixture {};

// A bad argument ends the command before any guard: the session is not renewed and no safety
// backup is taken, however close the session is to its idle limit.
TEST_F(ArgumentErrors, NeitherRenewTheSessionNorTakeTheSafetyBackup) {
    clock.advance(1799.9s);
    const char* bad_calls[][2] = {
        {"save_program_settings", R"({"input": "ayarlar"})"},
        {"save_program_settings", R"({})"},
        {"mark_book_lost", R"({"bookId": 5})"},
        {"change_admin_password", R"({"currentPassword": "x", "newPassword": null})"},
    };
    for (auto [name, args] : bad_calls) {
        auto answer = run(name, args);
        ASSERT_TRUE(answer.handled) << name;
        EXPECT_EQ(answer.replies, 1) << name;
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_NE(answer.error().find(name), std::string::npos) << answer.error();
    }
    EXPECT_TRUE(backups("sorvek_2_0_islem_oncesi").empty());
    clock.advance(0.1s);  // 1800.0 s since the last real activity
    EXPECT_EQ(run("get_admin_session_status").value.dump(), R"({"active":false,"secondsLeft":null})");
}

TEST_F(ArgumentErrors, AGatedCommandJustBeforeTheLimitRenewsTheSession) {
    clock.advance(1799.9s);
    ASSERT_TRUE(run("get_program_settings").ok);
    clock.advance(1000s);
    EXPECT_EQ(run("get_admin_session_status").value.dump(), R"({"active":true,"secondsLeft":800})");
}

}  // namespace
}  // namespace sorvek
