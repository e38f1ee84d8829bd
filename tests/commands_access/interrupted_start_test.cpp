// Starts after another process was killed in the middle of a commit, and starts while another
// process holds the database: the database is still found and selected, never called foreign.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/connection.h"
#include "db/inspection.h"
#include "db/key_envelope.h"
#include "db/vault_keys.h"
#include "platform/secret_store.h"
#include "support/dispatch.h"
#include "support/fake_clock.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// This one password creates the database, logs in as administrator and, in the recovery test, is
// handed in as the recovery password.
constexpr const char* kPassword = "Kütüphane-2026";
constexpr const char* kSchool = "Atatürk Ortaokulu";
constexpr const char* kInUse =
    "Veritabanı şu anda başka bir işlem tarafından kullanılıyor. Biraz sonra yeniden deneyin.";

// A second process with the key: it opens the database read-write, starts a commit, pushes the
// changed pages into the file and dies without finishing (what a kill or a power cut leaves).
void die_in_the_middle_of_a_commit(const fs::path& database, const std::string& key) {
    // The child opens its own connection after the fork, because a SQLite connection must not be
    // carried from one process into another.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto db = open_with_database_key(database, OpenMode::read_write, key);
        // `_exit` ends the child at once, without exit handlers or a return into the test runner
        // it was forked from. Codes 2, 3 and 4 tell the parent which step failed.
        if (!db) ::_exit(2);
        // The UPDATE alone may stay in this connection's page cache. BEGIN IMMEDIATE takes the
        // write lock before it, so another writer shows up here as code 3.
        if (sqlite3_exec(db->raw(),
                         "BEGIN IMMEDIATE; UPDATE SistemAyarlari SET ayar_degeri='x' WHERE ayar_adi='okul_adi';",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(3);
        // Flushing the cache writes the changed pages into the database file while the transaction
        // is still open, with the old pages kept in the journal. Without it the file could still
        // hold its old content and a later start would have nothing to undo. The `_exit` that
        // follows runs no destructor, so `db` is neither closed nor rolled back.
        if (sqlite3_db_cacheflush(db->raw()) != SQLITE_OK) ::_exit(4);
        ::_exit(0);
    }
    // Waiting here also makes sure the child's locks are gone before the test goes on. Status 0
    // means that open, update and flush all succeeded.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

// A second process that holds an exclusive lock on the database until `release` is called.
class LockHolder {
public:
    // The child reports over `ready` that it has the lock and then waits on `done`. The
    // constructor returns once the child has reported or died, so no sleep is needed; callers must
    // check `locked()` before relying on the lock.
    LockHolder(const fs::path& database, const std::string& key) {
        int ready[2], done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            auto db = open_with_database_key(database, OpenMode::read_write, key);
            // With a rollback journal an exclusive transaction keeps other connections from
            // reading as well as from writing, so even a read-only inspection runs into it.
            if (!db || sqlite3_exec(db->raw(), "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(2);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
            // Nothing is ever written to `done`. The read returns 0 when the last write end
            // closes, which is why the child closed its own copy of `done[1]` above.
            while (::read(done[0], &byte, 1) > 0) {
            }
            ::_exit(0);  // the lock goes with the process
        }
        ::close(ready[1]);
        ::close(done[0]);
        release_fd_ = done[1];
        char byte = 0;
        // If the child exits before it has the lock, its end of the pipe closes, the read returns
        // 0 and `locked_` stays false. This needs the parent's own `ready[1]` to be closed first,
        // or the read would wait forever.
        locked_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }

    bool locked() const { return locked_; }
    void release() {
        // The pipe must close before the wait: the child leaves its loop at that signal, so the
        // other order would hang. The exchanges leave -1 behind, which makes the destructor's
        // second call do nothing.
        if (release_fd_ >= 0) ::close(std::exchange(release_fd_, -1));
        if (child_ > 0) ::waitpid(std::exchange(child_, -1), nullptr, 0);
    }

private:
    // -1 stands for no child and no open descriptor, so a holder whose pipes could not be made has
    // nothing to release.
    pid_t child_ = -1;
    int release_fd_ = -1;
    bool locked_ = false;
};

// Each test gets a database made by the real commands, with its device key in the secret store.
// The key is read back into `device_key` so that helper processes can open the same file without
// going through the commands.
class InterruptedStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::call(state, platform, "bootstrap_state").ok);
        auto created = test::call(state, platform, "initialize_new_database",
                                  Json{{"password", kPassword}, {"confirmation", kPassword}}.dump());
        ASSERT_TRUE(created.ok) << created.value.dump();
        auto key = vault_database_keys(platform).read_device_key(database());
        ASSERT_TRUE(key) << key.error();
        device_key = std::string(key->view());
        // The interrupted commit overwrites this name with 'x'. Reading the name afterwards
        // therefore shows whether the commit was undone.
        test::run_sql(database(), device_key,
                      "UPDATE SistemAyarlari SET ayar_degeri='Atatürk Ortaokulu' WHERE ayar_adi='okul_adi';");
    }

    fs::path database() const { return platform.folders.program_data / "sorvek.db"; }
    // SQLite gives its rollback journal the database's name with "-journal" added.
    fs::path journal() const { return platform.folders.program_data / "sorvek.db-journal"; }

    test::TempFolder root;
    // Members are built in the order they are declared: the platform needs `root`, and the state
    // needs `clock`.
    Platform platform = test::library_platform(root.path(), make_secret_service_store());
    test::FakeClock clock;
    AppState state{clock.source()};
    std::string device_key;
};

TEST_F(InterruptedStartTest, AStartAfterAnInterruptedCommitSelectsTheDatabaseAsItWasBefore) {
    die_in_the_middle_of_a_commit(database(), device_key);
    ASSERT_GT(fs::file_size(journal()), 0u);  // a hot journal is left beside the file

    // A new AppState stands for a newly started program; the fixture's `state` still has the
    // database selected from SetUp.
    AppState later{clock.source()};
    auto start = test::call(later, platform, "bootstrap_state");
    ASSERT_TRUE(start.ok) << start.value.dump();
    EXPECT_EQ(start.value["database"]["schoolName"], kSchool);
    EXPECT_EQ(start.value["setupRequired"], false);
    EXPECT_TRUE(**later.selected_database.lock());
    // The journal may be deleted or cut to zero length, depending on the journal mode. Both mean
    // that nothing is left to roll back.
    EXPECT_FALSE(fs::exists(journal()) && fs::file_size(journal()) > 0);
    EXPECT_TRUE(check_database_integrity(platform, database()));

    auto login = test::call(later, platform, "login_admin", Json{{"password", kPassword}}.dump());
    EXPECT_TRUE(login.ok) << login.value.dump();
    auto settings = test::call(later, platform, "get_program_settings");
    ASSERT_TRUE(settings.ok) << settings.value.dump();
    EXPECT_EQ(settings.value["schoolName"], kSchool);
}

TEST_F(InterruptedStartTest, RecoveryAfterAnInterruptedCommitSelectsTheDatabase) {
    die_in_the_middle_of_a_commit(database(), device_key);
    // The envelope beside the database names the id under which the secret store keeps the device
    // key. Removing that entry leaves an interrupted commit and a missing key together, so
    // recovery has to cope with both.
    const std::string database_id = read_key_envelope(database()).value().database_id;
    ASSERT_TRUE(platform.secrets->remove(database_id));

    AppState later{clock.source()};
    EXPECT_EQ(test::call(later, platform, "bootstrap_state").error(),
              "Bu veritabanının cihaz anahtarı bulunamadı. Kurtarma parolasıyla erişimi geri yükleyin.");
    auto recovered =
        test::call(later, platform, "recover_default_database_access", Json{{"recoveryPassword", kPassword}}.dump());
    ASSERT_TRUE(recovered.ok) << recovered.value.dump();
    EXPECT_EQ(recovered.value["database"]["schoolName"], kSchool);
}

TEST_F(InterruptedStartTest, AReadOnlyHandleOverAHotJournalIsNotCalledAKeyMismatch) {
    die_in_the_middle_of_a_commit(database(), device_key);
    // Without the rollback first, the read-only handle cannot read; the sentence says why.
    auto db = open_with_database_key(database(), OpenMode::read_only, device_key);
    // Undoing the commit needs write access, which this handle lacks. The key is the right one, so
    // the refusal must not blame it.
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(),
              "Veritabanında yarım kalmış bir işlem var; dosyaya yazılamadığı için geri alınamadı. "
              "Dosya izinlerini denetleyin.");
    // The ordinary read-only open rolls the commit back first.
    auto settled = open_database_read_only(database(), vault_database_keys(platform));
    ASSERT_TRUE(settled) << settled.error();
}

TEST_F(InterruptedStartTest, ABusyDatabaseAtStartIsInUseAndALaterStartSelectsIt) {
    LockHolder holder(database(), device_key);
    ASSERT_TRUE(holder.locked());
    AppState busy{clock.source()};
    auto start = test::call(busy, platform, "bootstrap_state");  // waits out the busy time first
    EXPECT_EQ(start.error(), kInUse);
    EXPECT_FALSE(**busy.selected_database.lock());

    // `release` returns after the child has ended, so the next start cannot race with the lock.
    holder.release();
    // The same AppState is used again on purpose: a start refused as busy must leave it able to
    // select the database later.
    auto later = test::call(busy, platform, "bootstrap_state");
    ASSERT_TRUE(later.ok) << later.value.dump();
    EXPECT_EQ(later.value["database"]["schoolName"], kSchool);
    EXPECT_TRUE(**busy.selected_database.lock());
}

}  // namespace
}  // namespace sorvek
