// A real encrypted library selected in an application state, whose game counters come from real
// checkouts and returns at the desk; a Downloads folder of its own and a launcher that records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/launcher.h"
#include "support/dispatch.h"
#include "support/library_platform.h"

namespace sorvek::test {

struct RecordingGameLauncher final : Launcher {
    std::vector<std::string> opened;
    bool fails = false;
    Status open(const std::string& target) override {
        opened.push_back(target);
        if (fails) return fail("could not start");
        return {};
    }
};

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override;

    Answer call(std::string_view name, std::string_view args = "{}");
    void login();
    void logout();
    // The wall clock at a local day and time.
    void at(int year, int month, int day, int hour = 10, int minute = 0, int second = 0, int millisecond = 0) {
        platform.wall_now = fixed_local_time(year, month, day, hour, minute, second, millisecond);
    }

    // A student through save_student (which opens the administrator session); answers the identifier.
    std::int64_t add_student(std::string_view number, std::string_view first, std::string_view last,
                             std::string_view class_name);
    // One new book lent to the student and brought back: a first-time return of this season.
    void read_book(std::int64_t student);
    void read_books(std::int64_t student, int count);
    // A book the student has already read, lent and returned again (a second return).
    void reread(std::int64_t student, const std::string& book);

    void sql(std::string_view script);
    std::int64_t integer(std::string_view query);
    std::string text(std::string_view query);  // "<NULL>" for NULL, "<none>" for no row
    std::vector<std::string> downloads_files() const;  // names, sorted

    TempFolder root;
    Platform platform = library_platform(root.path());
    std::filesystem::path database = platform.folders.program_data / "sorvek.db";
    std::filesystem::path downloads = root / "Downloads";
    std::shared_ptr<RecordingGameLauncher> launcher = std::make_shared<RecordingGameLauncher>();
    AppState state;
    int books = 0;
};

// The bytes of a small file that passes the season close's PDF check.
std::string tiny_pdf(std::string_view body = "1.7 sezon");

// The byte list argument of a text.
std::string byte_list(std::string_view bytes);

}  // namespace sorvek::test
