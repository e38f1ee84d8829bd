// A real encrypted library selected in an application state, with the penalty engine on, a
// launcher that records what it is handed, and the clock at a chosen local day.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/launcher.h"
#include "support/dispatch.h"
#include "support/library_platform.h"

namespace sorvek::test {

struct RecordingLauncher final : Launcher {
    std::vector<std::string> opened;
    bool fails = false;
    Status open(const std::string& target) override {
        if (fails) return fail("could not start");
        opened.push_back(target);
        return {};
    }
};

class DisciplineFixture : public ::testing::Test {
protected:
    void SetUp() override;

    Answer call(std::string_view name, std::string_view args = "{}");
    void login();
    void logout();
    void at(int year, int month, int day) { platform.wall_now = fixed_local_time(year, month, day, 10, 0, 0, 0); }
    // A late return through the desk commands: checkout on 7 March 2025 (due 22 March, weekends counted), back on
    // `return_day` of April/March as given; the penalty engine charges 2.5 a late day.
    void late_return(std::int64_t student, std::string_view book, int month, int day);

    sql::Database open();
    void sql(std::string_view script);
    std::int64_t integer(std::string_view query);
    double real(std::string_view query);
    std::string text(std::string_view query);  // "<NULL>" for NULL, "<none>" for no row
    std::size_t backups();

    TempFolder root;
    Platform platform = library_platform(root.path());
    std::filesystem::path database = platform.folders.program_data / "sorvek.db";
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    AppState state;
};

}  // namespace sorvek::test
