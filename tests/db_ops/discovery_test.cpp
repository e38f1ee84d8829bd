#include "db/discovery.h"

#include <gtest/gtest.h>

#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

TEST(DiscoveryTest, SearchesTheThreePlacesInOrder) {
    struct Case {
        const char* name;
        bool file1, folder1, file2, file3, unset1;
        int expected;  // place number, 0 for none
    } cases[] = {
        {"nothing anywhere", false, false, false, false, false, 0},
        {"only place 2", false, false, true, false, false, 2},
        {"all three", true, false, true, true, false, 1},
        {"folder named sorvek.db at place 1", false, true, false, true, false, 3},
        {"place 1 not set", true, false, false, true, true, 3},
    };
    for (const auto& c : cases) {
        test::TempFolder root;
        Platform platform = test::library_platform(root.path());
        const fs::path places[] = {platform.folders.program_data, platform.folders.local_app_data,
                                   platform.folders.user_profile};
        for (const auto& place : places) fs::create_directories(place);
        if (c.file1) test::write_file(places[0] / "sorvek.db", "x");
        if (c.folder1) fs::create_directory(places[0] / "sorvek.db");
        if (c.file2) test::write_file(places[1] / "sorvek.db", "x");
        if (c.file3) test::write_file(places[2] / "sorvek.db", "x");
        if (c.unset1) platform.folders.program_data.clear();
        const auto found = find_default_database(platform);
        if (c.expected == 0) {
            EXPECT_EQ(found, std::nullopt) << c.name;
        } else {
            EXPECT_EQ(found, places[c.expected - 1] / "sorvek.db") << c.name;
        }
    }
}

TEST(DiscoveryTest, DefaultDataFolderIsCreatedPrivateWithItsBackupFolder) {
    test::TempFolder root;
    Platform platform = test::library_platform(root.path());
    auto database = ensure_default_data_folder(platform);
    ASSERT_TRUE(database) << database.error();
    EXPECT_EQ(*database, platform.folders.program_data / "sorvek.db");
    EXPECT_FALSE(fs::exists(*database));
    EXPECT_EQ(test::file_mode(platform.folders.program_data), 0700u);
    EXPECT_EQ(test::file_mode(platform.folders.program_data / "yedekler"), 0700u);
    EXPECT_TRUE(ensure_default_data_folder(platform));  // existing folders are fine
}

TEST(DiscoveryTest, DefaultDataFolderFailures) {
    test::TempFolder root;
    Platform platform = test::library_platform(root.path());
    platform.folders.program_data.clear();
    EXPECT_EQ(test::error_of(ensure_default_data_folder(platform)), "XDG veri klasörü bulunamadı.");

    platform = test::library_platform(root.path());
    test::write_file(root / "data", "a file where a folder should be");
    EXPECT_EQ(test::error_of(ensure_default_data_folder(platform)),
              platform.folders.program_data.string() + " klasörü oluşturulamadı.");

    fs::remove(root / "data");
    fs::create_directories(platform.folders.program_data);
    test::write_file(platform.folders.program_data / "yedekler", "x");
    EXPECT_EQ(test::error_of(ensure_default_data_folder(platform)), "Sorvek yedekler klasörü oluşturulamadı.");
}

}  // namespace
}  // namespace sorvek
