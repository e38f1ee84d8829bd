// A real encrypted library selected in an application state, with the penalty engine on (2.5 a
// late day, weekends counted), a Downloads folder of its own and the clock at a chosen local day.
// Loans, fines, reservations, graduations and discipline records are made by the real commands.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "support/dispatch.h"
#include "support/library_platform.h"

namespace sorvek::test {

class ReportsFixture : public ::testing::Test {
protected:
    void SetUp() override;

    Answer call(std::string_view name, std::string_view args = "{}");
    Json ok(std::string_view name, std::string_view args = "{}");  // fails the test unless it succeeds
    void login();
    void logout();
    void at(int year, int month, int day);
    void sql(std::string_view script);

    // The desk's own commands, on the day the clock shows.
    Json checkout(std::int64_t student, std::string_view book);
    Json give_back(std::string_view book);
    // Lends on one day and takes back on another; answers the loan's due day.
    std::string lend_and_return(std::int64_t student, std::string_view book, int lent_month, int lent_day,
                                int back_month, int back_day);

    TempFolder root;
    Platform platform = library_platform(root.path());
    std::filesystem::path database = platform.folders.program_data / "sorvek.db";
    std::filesystem::path downloads = root.path() / "home" / "İndirilenler";
    AppState state;
};

std::string read_file(const std::filesystem::path& path);

}  // namespace sorvek::test
