/*
 * Covers how the default database is located and how the folders that hold it are prepared.
 * find_default_database only looks, in a fixed order of three places, while
 * ensure_default_data_folder creates or narrows the data folder and its backup folder and returns
 * the path the database will have. use_private_folder is tested by its outcomes. File modes and
 * owners are read back from the real file system, so the tests rely on POSIX permissions, and one
 * part runs only as root.
 */
#include "db/discovery.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "db/private_folder.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

TEST(DiscoveryTest, SearchesTheThreePlacesInOrder) {
    // The flags say what lies at each place before the search; unset1 empties the configured path
    // of place 1.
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
        // A new root for each case, so files of an earlier case cannot be found.
        test::TempFolder root;
        Platform platform = test::library_platform(root.path());
        // Holds copies of the paths, so places[0] stays usable after program_data is cleared
        // below. The order must match the search order, because expected indexes into it.
        const fs::path places[] = {platform.folders.program_data, platform.folders.local_app_data,
                                   platform.folders.user_profile};
        for (const auto& place : places) fs::create_directories(place);
        if (c.file1) test::write_file(places[0] / "sorvek.db", "x");
        // Only a file counts: with a folder of that name at place 1 and nothing at place 2, the
        // search goes on to place 3.
        if (c.folder1) fs::create_directory(places[0] / "sorvek.db");
        if (c.file2) test::write_file(places[1] / "sorvek.db", "x");
        if (c.file3) test::write_file(places[2] / "sorvek.db", "x");
        // An empty path means that the place is skipped. The file written there stays on disk, and
        // the result is still place 3.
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
    // Only the folders are made; the returned path names a database that does not exist yet.
    EXPECT_FALSE(fs::exists(*database));
    // 0700 gives access to the owner alone.
    EXPECT_EQ(test::file_mode(platform.folders.program_data), 0700u);
    EXPECT_EQ(test::file_mode(platform.folders.program_data / "yedekler"), 0700u);
    EXPECT_TRUE(ensure_default_data_folder(platform));  // existing folders are fine
}

TEST(DiscoveryTest, DefaultDataFolderFailures) {
    test::TempFolder root;
    Platform platform = test::library_platform(root.path());
    platform.folders.program_data.clear();
    EXPECT_EQ(test::error_of(ensure_default_data_folder(platform)), "XDG veri klasörü bulunamadı.");

    // Rebuilt because the first part emptied program_data; the following steps need the configured
    // path again.
    platform = test::library_platform(root.path());
    test::write_file(root / "data", "a file where a folder should be");
    // This sentence names the full path, unlike the one for the backup folder below.
    EXPECT_EQ(test::error_of(ensure_default_data_folder(platform)),
              platform.folders.program_data.string() + " klasörü oluşturulamadı.");

    fs::remove(root / "data");
    // The data folder has to be good this time, so that the failure comes from yedekler, where a
    // plain file stands in the way.
    fs::create_directories(platform.folders.program_data);
    test::write_file(platform.folders.program_data / "yedekler", "x");
    EXPECT_EQ(test::error_of(ensure_default_data_folder(platform)), "Sorvek yedekler klasörü oluşturulamadı.");
}

TEST(DiscoveryTest, ExistingFoldersAreNarrowedToTheOwnerAndOthersFoldersRefused) {
    test::TempFolder root;
    Platform platform = test::library_platform(root.path());
    const fs::path data = platform.folders.program_data;
    fs::create_directories(data / "yedekler");
    // Opened to everybody first, so the 0700 expected below can only come from the call.
    fs::permissions(data, fs::perms::all);
    fs::permissions(data / "yedekler", fs::perms::all);
    ASSERT_TRUE(ensure_default_data_folder(platform));
    EXPECT_EQ(test::file_mode(data), 0700u);
    EXPECT_EQ(test::file_mode(data / "yedekler"), 0700u);

    // A folder that belongs to another user is never used, nor changed.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const std::pair<fs::path, const char*> cases[] = {
        {data, "Sorvek veri klasörü başka bir kullanıcıya ait olduğu için kullanılmadı."},
        {data / "yedekler", "Sorvek yedekler klasörü başka bir kullanıcıya ait olduğu için kullanılmadı."},
    };
    for (const auto& [folder, sentence] : cases) {
        // Widened again so that a call which narrowed the folder before checking its owner would
        // be noticed: the mode must still be 0777 afterwards.
        fs::permissions(folder, fs::perms::all);
        // The group argument of -1 leaves the group as it is; only the owner changes.
        ASSERT_EQ(::chown(folder.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0);
        EXPECT_EQ(test::error_of(ensure_default_data_folder(platform)), sentence);
        EXPECT_EQ(test::file_mode(folder), 0777u);
        // Given back before the next case, because the data folder must be accepted for the check
        // to reach yedekler.
        ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    }
}

TEST(DiscoveryTest, PrivateFolderOutcomes) {
    test::TempFolder root;
    test::write_file(root / "file", "x");
    // 256 characters are one more than the usual limit of 255 bytes for a name on Linux; the
    // 255-character case below sits exactly on it and must succeed.
    const std::string long_name(256, 'a');
    const std::pair<fs::path, FolderUse> cases[] = {
        {root / "a" / "b", FolderUse::ready},
        {root / "file", FolderUse::not_a_folder},
        {root / "file" / "below", FolderUse::not_a_folder},
        {root / long_name, FolderUse::name_too_long},
        {root / std::string(255, 'b'), FolderUse::ready},
        {fs::path(), FolderUse::cannot_create},
    };
    for (const auto& [folder, outcome] : cases) EXPECT_EQ(use_private_folder(folder), outcome) << folder;
    // Both levels were missing, so the parent made on the way has to be as private as the folder
    // asked for.
    EXPECT_EQ(test::file_mode(root / "a"), 0700u);
    EXPECT_EQ(test::file_mode(root / "a" / "b"), 0700u);
}

}  // namespace
}  // namespace sorvek
