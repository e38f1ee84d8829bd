#include "app/closing_backup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace sorvek {
namespace {

// Marks a slot poisoned the way a failing lock holder does: by unwinding while holding it.
template <class T>
void poison(Slot<T>& slot) {
    try {
        // The guard must live inside the try block, so that it is released by unwinding and not by
        // a normal exit.
        auto held = slot.lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_FALSE(slot.lock().has_value());
}

struct RecordingBackup {
    std::vector<std::filesystem::path> calls;
    std::vector<Status> results;  // answered in order; success once they run out

    ClosingBackupFn fn() {
        // The function refers to this object, which must therefore outlive it. The call is
        // recorded first, so the first call sees a size of 1 and takes result 0.
        return [this](const std::filesystem::path& database) -> Status {
            calls.push_back(database);
            if (calls.size() <= results.size()) return results[calls.size() - 1];
            return {};
        };
    }
};

// The first dereference unwraps the lock result, the second reaches the slot's value; the lock
// ends with the statement.
void select(AppState& state, const char* path) { **state.selected_database.lock() = std::filesystem::path(path); }

TEST(ClosingBackup, WithoutADatabaseTheWindowClosesAtOnce) {
    AppState state;
    RecordingBackup backup;
    ClosingDecision decision = run_closing_backup(state, backup.fn());
    EXPECT_TRUE(decision.close);
    EXPECT_TRUE(backup.calls.empty());
}

TEST(ClosingBackup, OneBackupPerSelectionThenTheCloseGoesAhead) {
    AppState state;
    select(state, "/data/sorvek.db");
    RecordingBackup backup;
    EXPECT_TRUE(run_closing_backup(state, backup.fn()).close);
    // The flag set by the first request lets this one close without a second backup.
    EXPECT_TRUE(run_closing_backup(state, backup.fn()).close);
    ASSERT_EQ(backup.calls.size(), 1u);
    EXPECT_EQ(backup.calls[0], "/data/sorvek.db");
    EXPECT_TRUE(**state.closing_backup_done.lock());
}

TEST(ClosingBackup, AFailureCancelsTheCloseWithItsSentenceAndTheNextRequestRetries) {
    AppState state;
    select(state, "/data/sorvek.db");
    RecordingBackup backup;
    // Only one result is prepared, so the first attempt fails and the second succeeds by default.
    backup.results = {fail("Yedek klasörü oluşturulamadı.")};
    ClosingDecision first = run_closing_backup(state, backup.fn());
    EXPECT_FALSE(first.close);
    EXPECT_EQ(first.failure, "Yedek klasörü oluşturulamadı.");
    // The flag must stay unset after a failure, or the next request would close without a backup.
    EXPECT_FALSE(**state.closing_backup_done.lock());

    ClosingDecision second = run_closing_backup(state, backup.fn());
    EXPECT_TRUE(second.close);
    EXPECT_FALSE(second.failure.has_value());
    EXPECT_EQ(backup.calls.size(), 2u);
}

TEST(ClosingBackup, AnUnreadableDatabaseSlotNeverBlocksTheClose) {
    AppState state;
    poison(state.selected_database);
    RecordingBackup backup;
    EXPECT_TRUE(run_closing_backup(state, backup.fn()).close);
    EXPECT_TRUE(backup.calls.empty());
}

TEST(ClosingBackup, AnUnreadableFlagCountsAsNotTakenAndStaysUnset) {
    AppState state;
    select(state, "/data/sorvek.db");
    poison(state.closing_backup_done);
    RecordingBackup backup;
    EXPECT_TRUE(run_closing_backup(state, backup.fn()).close);
    EXPECT_TRUE(run_closing_backup(state, backup.fn()).close);
    // The flag can be neither read nor set, so each of the two requests takes its own backup.
    EXPECT_EQ(backup.calls.size(), 2u);
}

}  // namespace
}  // namespace sorvek
