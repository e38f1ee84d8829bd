#include "db/read_lock.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/data_seal.h"
#include "support/library_platform.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

class ReadLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform.compatibility_key = key;
        ASSERT_TRUE(test::create_library_database(database, key));
    }
    // A write of another connection that does not wait for locks; its commit's outcome.
    bool commit_elsewhere() {
        auto other = open_with_database_key(database, OpenMode::read_write, key);
        if (!other) return false;
        sqlite3_busy_timeout(other->raw(), 0);
        if (!other->exec("BEGIN IMMEDIATE; DELETE FROM Rezervasyonlar;")) return false;
        const bool committed = static_cast<bool>(other->exec("COMMIT"));
        if (!committed) (void)other->exec("ROLLBACK");
        return committed;
    }

    test::TempFolder folder;
    std::string key = test::random_key();
    std::filesystem::path database = folder / "sorvek.db";
    Platform platform = test::library_platform(folder.path());
};

TEST_F(ReadLockTest, NoCommitWhileHeldAndTheSealSeesOneState) {
    {
        auto lock = hold_read_lock(platform, database);
        ASSERT_TRUE(lock) << lock.error();
        const auto before = compute_data_seal(database);
        EXPECT_FALSE(commit_elsewhere());
        EXPECT_EQ(compute_data_seal(database), before);
    }
    EXPECT_TRUE(commit_elsewhere());
}

// Closing any descriptor of a file drops the process's record locks on it, so a reader's
// descriptor stays open until the last read lock on the file is released.
TEST_F(ReadLockTest, ReadersDescriptorsStayOpenUntilTheLastLockGoes) {
    const auto is_open = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    std::optional<Result<ReadLock>> outer = hold_read_lock(platform, database);
    ASSERT_TRUE(*outer) << outer->error();
    int fd = -1;
    {
        auto inner = hold_read_lock(platform, database);
        ASSERT_TRUE(inner) << inner.error();
        fd = ::open(database.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        close_file_reader(fd);
        EXPECT_TRUE(is_open(fd));
    }
    EXPECT_TRUE(is_open(fd));  // the outer lock still holds
    outer.reset();
    EXPECT_FALSE(is_open(fd));

    // Without a lock a reader's descriptor closes at once.
    const int other = ::open(database.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    close_file_reader(other);
    EXPECT_FALSE(is_open(other));
}

}  // namespace
}  // namespace sorvek
