/*
 * Checks how the user's downloads folder is found, first by parsing the text of user-dirs.dirs
 * alone, then by looking it up in a temporary home. The lookup test adds one source at a time to
 * the same home, so each step also shows that the newer source wins over those already there. Its
 * steps therefore depend on their order.
 */
#include "platform/downloads_folder.h"

#include <gtest/gtest.h>

#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

TEST(DownloadsFolder, ReadsXdgDownloadDir) {
    const fs::path home = "/home/ayse";
    // The file text `$HOME/a b\"c` gives `/home/ayse/a b"c`: the escaped quote does not end the
    // value, and the last line needs no newline.
    const std::pair<const char*, std::optional<fs::path>> cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n", home / "İndirilenler"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\n  XDG_DOWNLOAD_DIR=\"/data/indir\"\n", fs::path("/data/indir")},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a b\\\"c\"", home / "a b\"c"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},  // pointed at home: switched off
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"indir\"\n", std::nullopt},   // relative paths are not allowed
        {"XDG_DOWNLOAD_DIR=$HOME/indir\n", std::nullopt},  // unquoted
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/indir\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", fs::path("/b")},
        {"", std::nullopt},
    };
    for (auto [text, folder] : cases) EXPECT_EQ(parse_user_dirs_download(text, home), folder) << text;
}

TEST(DownloadsFolder, ConfiguredFirstThenAnExistingHomeDownloads) {
    test::TempFolder home;
    DownloadsEnvironment env{home.path(), std::nullopt};
    EXPECT_EQ(locate_downloads_folder(env).error(), "İndirilenler klasörü bulunamadı.");  // nothing is created
    EXPECT_FALSE(fs::exists(home / "Downloads"));

    fs::create_directory(home / "Downloads");
    EXPECT_EQ(locate_downloads_folder(env).value(), home / "Downloads");

    // From here Downloads exists too, yet the configured folder wins, and it is returned although
    // it was never created.
    fs::create_directories(home / ".config");
    test::write_file(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n");
    EXPECT_EQ(locate_downloads_folder(env).value(), home / "İndirilenler");

    fs::create_directories(home / "cfg");
    test::write_file(home / "cfg" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/indir\"\n");
    // The file in .config is still there, so this shows the second member replacing it.
    EXPECT_EQ(locate_downloads_folder({home.path(), home / "cfg"}).value(), fs::path("/srv/indir"));
}

}  // namespace
}  // namespace sorvek
