// A new encrypted library database in a temporary folder, held open read-write, with small
// helpers for the SQL fixtures and checks of the lending-desk tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/calendar_date.h"
#include "common/sql.h"
#include "support/test_database.h"

namespace sorvek::test {

class DeskLibrary {
public:
    DeskLibrary();

    // Runs fixture SQL (no parameters); fails the test when it does not run.
    void exec(std::string_view script);
    void set_setting(std::string_view key, std::optional<std::string_view> value);
    std::int64_t integer(std::string_view query);
    std::optional<std::string> text(std::string_view query);  // NULL gives none
    double real(std::string_view query);

    test::TempFolder folder;
    std::filesystem::path path;
    std::string key;
    sql::Database db;
};

inline CalendarDate day(int y, unsigned m, unsigned d) {
    return CalendarDate{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

}  // namespace sorvek::test
