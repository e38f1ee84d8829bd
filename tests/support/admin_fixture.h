// A library database on the compatibility key, selected in an application state with an open
// administrator session, on a Platform wired to the real Secret Service (scripts/with-keyring.sh).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "common/sql.h"
#include "platform/platform.h"
#include "support/dispatch.h"
#include "support/fake_clock.h"
#include "support/library_platform.h"
#include "support/test_database.h"

namespace sorvek::test {

class AdminFixture : public ::testing::Test {
public:
    void SetUp() override;

    // The selected (canonical) database path and its default backup folder.
    std::filesystem::path selected() const;
    std::filesystem::path backup_folder() const { return selected().parent_path() / "yedekler"; }
    // Backups in the backup folder whose names start with `prefix` (envelope copies left out), sorted.
    std::vector<std::filesystem::path> backups(std::string_view prefix) const;

    Answer run(std::string_view name, std::string_view args = "{}") { return call(state, platform, name, args); }

    // The database opened through the key choice, read-write.
    sql::Database open();
    void set_setting(std::string_view key, std::string_view value);
    std::string setting(std::string_view key);
    void execute(std::string_view script);
    // Moves the database to the key vault through upgrade_database_security.
    void upgrade_to_vault();
    void start_session();
    void end_session();

    TempFolder folder;
    std::filesystem::path database = folder / "sorvek.db";
    FakeClock clock;
    AppState state{clock.source()};
    Platform platform;
    std::string password = "Kütüphane-2025!";
};

// The text of a whole file.
std::string file_bytes(const std::filesystem::path& path);

}  // namespace sorvek::test
