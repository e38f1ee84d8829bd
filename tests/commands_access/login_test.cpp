// The administrator login through the dispatcher: lock-out schedule, the upgrade of an old hash.
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/database_info.h"
#include "support/dispatch.h"
#include "support/fake_clock.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "Kütüphane-2026";
constexpr const char* kWrong = "Yönetici parolası yanlış.";

// Gives the digest as 64 lowercase hex digits, the form in which the old hash is stored. The high
// half of a byte comes first: 0xa5 gives 10 and 5, so "a5".
std::string sha256_hex(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    std::string hex;
    for (unsigned char byte : digest) {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

// Builds the exact refusal sentence, so a comparison with it checks the number of seconds as well
// as the wording.
std::string lockout(int seconds) {
    return "Çok sayıda hatalı parola denemesi yapıldı. " + std::to_string(seconds) + " saniye sonra yeniden deneyin.";
}

// A library database without key envelope at the first default place, holding `stored` as the
// administrator password, selected by bootstrap_state.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override { install(hash_admin_password(kPassword).value()); }

    // Replaces the database with a new one that holds `stored`. SetUp calls it with a current
    // hash, and the old-hash test calls it a second time, so it has to work with and without an
    // earlier file.
    void install(const std::string& stored) {
        fs::create_directories(platform.folders.program_data);
        std::error_code ignored;
        fs::remove(database(), ignored);
        ASSERT_TRUE(test::create_library_database(database(), *platform.compatibility_key));
        auto db = open_with_database_key(database(), OpenMode::read_write, *platform.compatibility_key);
        ASSERT_TRUE(db);
        auto st = db->prepare("INSERT INTO SistemAyarlari VALUES ('admin_sifre', ?1)");
        ASSERT_TRUE(st);
        st->bind(1, stored);
        ASSERT_TRUE(st->run());
        // The writing connection is closed before `bootstrap_state` inspects the file and selects
        // it.
        db->close();
        auto answer = test::call(state, platform, "bootstrap_state");
        ASSERT_TRUE(answer.ok) << answer.value.dump();
    }

    fs::path database() const { return platform.folders.program_data / "sorvek.db"; }

    // Reads the row from the file through a connection of its own, so it shows what the login
    // really stored. A missing row comes back as an empty string.
    std::string stored_password() {
        auto db = open_database_read_only(database(), test::compatibility_keys(*platform.compatibility_key));
        return read_system_setting(*db, "admin_sifre").value().value_or("");
    }

    test::Answer login(std::string_view password) {
        return test::call(state, platform, "login_admin", Json{{"password", password}}.dump());
    }

    test::TempFolder root;
    Platform platform = test::library_platform(root.path());
    test::FakeClock clock;
    AppState state{clock.source()};
};

TEST_F(LoginTest, ARightPasswordOpensTheSession) {
    auto answer = login(kPassword);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value["role"], "ADMIN");
    EXPECT_EQ(answer.value["adminSessionSecondsLeft"], 1800);  // no time passed on the test clock
    EXPECT_EQ(answer.value["database"]["fileName"], "sorvek.db");
    EXPECT_EQ(answer.value["setupRequired"], false);
    EXPECT_EQ(test::call(state, platform, "get_admin_session_status").value["active"], true);
}

TEST_F(LoginTest, LockOutDoublesFromTheThirdFailureUpTo128Seconds) {
    // failures so far → lock-out after the next wrong password
    const int schedule[] = {0, 0, 1, 2, 4, 8, 16, 32, 64, 128, 128, 128};
    // The first two failures lock nothing, the third locks for 1 second, the fourth for 2, and the
    // tenth reaches 128, where the time stays. Each round waits out its lock-out, so the next
    // wrong password is judged again instead of being refused unread.
    for (int seconds : schedule) {
        EXPECT_EQ(login("yanlış parola").error(), kWrong);
        if (seconds == 0) continue;
        // Still locked just before the end, even for the right password; refused attempts are not counted.
        clock.advance(std::chrono::duration<double>(seconds - 0.2));
        // With 0.2 seconds left the sentence says 1, not 0. Had this attempt been counted, the
        // next round's lock-out would not fit the schedule.
        EXPECT_EQ(login(kPassword).error(), lockout(1));
        clock.advance(std::chrono::duration<double>(0.2));
    }
    // A success clears the count: the next lock-out comes again with the third failure.
    ASSERT_TRUE(login(kPassword).ok);
    // The clock stands still here, which works because the first two failures after a success set
    // no lock-out.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(login("yanlış parola").error(), kWrong);
    EXPECT_EQ(login(kPassword).error(), lockout(1));
}

TEST_F(LoginTest, LockOutNamesTheWholeSecondsLeft) {
    for (int i = 0; i < 10; ++i) {
        // 200 seconds is longer than the longest lock-out, so all ten wrong passwords are judged
        // and counted. The tenth sets 128 seconds.
        clock.advance(std::chrono::seconds(200));
        login("yanlış parola");
    }
    EXPECT_EQ(login(kPassword).error(), lockout(128));
    clock.advance(std::chrono::duration<double>(0.4));
    // 127.6 seconds are left and the sentence says 127: fractions are dropped, except that the
    // last part of a second is still told as 1.
    EXPECT_EQ(login(kPassword).error(), lockout(127));
    clock.advance(std::chrono::duration<double>(125.6));
    // 0.4 and 125.6 make 126 seconds passed, which leaves 2 of the 128.
    EXPECT_EQ(login(kPassword).error(), lockout(2));
}

TEST_F(LoginTest, AnOldSha256HashIsReplacedAtTheFirstSuccessfulLogin) {
    // Installing again also selects the new file, so the logins below meet the old hash.
    install(sha256_hex(kPassword));
    EXPECT_EQ(login("yanlış parola").error(), kWrong);
    EXPECT_EQ(stored_password(), sha256_hex(kPassword));  // a failure rewrites nothing

    ASSERT_TRUE(login(kPassword).ok);
    const std::string upgraded = stored_password();
    // The prefix fixes the algorithm and its cost: version 19, 19456 KiB of memory, two passes,
    // one lane. Salt and hash follow it and differ from one hashing to the next, so the test
    // checks those with `verify_admin_password` instead of comparing text.
    EXPECT_TRUE(upgraded.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << upgraded;
    EXPECT_EQ(verify_admin_password(kPassword, upgraded), PasswordVerification::Match);
}

TEST_F(LoginTest, WithoutADatabaseOrPasswordRow) {
    // The file lies in the default place, but this state never ran `bootstrap_state`. Login does
    // not select a database by itself.
    AppState fresh{clock.source()};
    EXPECT_EQ(test::call(fresh, platform, "login_admin", R"({"password": "x"})").error(),
              "Önce Sorvek veritabanını seçin.");

    // The row is deleted through a separate connection while `state` keeps its selection, so login
    // finds the database but no password in it.
    auto db = open_with_database_key(database(), OpenMode::read_write, *platform.compatibility_key);
    ASSERT_TRUE(db && db->exec("DELETE FROM SistemAyarlari WHERE ayar_adi = 'admin_sifre';"));
    db->close();
    EXPECT_EQ(login(kPassword).error(), "Bu veritabanında yönetici parolası bulunamadı.");
    EXPECT_EQ(test::call(state, platform, "login_admin", "{}").ok, false);  // the argument is required
}

}  // namespace
}  // namespace sorvek
