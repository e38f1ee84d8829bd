#include <gtest/gtest.h>

#include <stdlib.h>

#include "db/migration_work_folder.h"
#include "support/admin_fixture.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

const std::string kPlainHeader("SQLite format 3\0", 16);

TEST(MigrationWorkFolderName, OnlyTheFormTheProgramMakes) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"sorvek_cloud_goc_12_34_Özel_1791190800000_aB3xY9", true},
        {"sorvek_cloud_goc_okul_1_000000", true},
        {"sorvek_cloud_goc_okul_1791190800000", false},  // no mkdtemp part
        {"sorvek_cloud_goc__1791190800000_aB3xY9", false},  // no code
        {"sorvek_cloud_goc_okul_1791190800000_aB3xY", false},
        {"sorvek_cloud_goc_okul_1791190800000_aB3x-9", false},
        {"sorvek_cloud_goc_okul_x_aB3xY9", false},
        {"sorvek_cloud_goc_notlar", false},
        {"baska_okul_1791190800000_aB3xY9", false},
        {"sorvek_cloud_goc_1791190800000_aB3xY9", false},  // the digits are the code's, no millis
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(is_migration_work_folder_name(name), expected) << name;
}

class LeftoverFolders : public ::testing::Test {
public:
    void SetUp() override {
        if (const char* tmp = std::getenv("TMPDIR")) saved_ = tmp;
        ::setenv("TMPDIR", temporary.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    test::TempFolder temporary;
    test::TempFolder elsewhere;

private:
    std::optional<std::string> saved_;
};

TEST_F(LeftoverFolders, AKilledRunsFolderGoesAndEverythingElseStays) {
    // What a killed package leaves: the plaintext copy, and here a nested folder and a link out.
    const fs::path leftover = temporary / "sorvek_cloud_goc_12_34_Özel_1791190800000_aB3xY9";
    fs::create_directories(leftover / "ic" / "daha");
    test::write_file(leftover / "sorvek_plaintext.db", kPlainHeader + "öğrenciler");
    test::write_file(leftover / "ic" / "daha" / "kopya.db", kPlainHeader);
    test::write_file(elsewhere / "hedef.txt", "dokunulmaz");
    fs::create_symlink(elsewhere / "hedef.txt", leftover / "ic" / "bag");
    fs::create_directory_symlink(elsewhere.path(), leftover / "klasor-bagi");

    // Decoys: other names, a link with the work folder's name, a file with it.
    const fs::path other_name = temporary / "sorvek_cloud_goc_notlar";
    fs::create_directory(other_name);
    test::write_file(other_name / "not.txt", "kalir");
    const fs::path foreign = temporary / "baska_program_1791190800000_aB3xY9";
    fs::create_directory(foreign);
    const fs::path link = temporary / "sorvek_cloud_goc_okul_1791190800000_Link00";
    fs::create_directory_symlink(elsewhere.path(), link);
    const fs::path file = temporary / "sorvek_cloud_goc_okul_1791190800000_File00";
    test::write_file(file, kPlainHeader);

    // A package running now holds its own folder.
    auto live = MigrationWorkFolder::create("canli", 1791190800001);
    ASSERT_TRUE(live);
    ASSERT_EQ(live->path().parent_path(), temporary.path());
    test::write_file(live->path() / "sorvek_plaintext.db", kPlainHeader);

    EXPECT_EQ(remove_leftover_migration_folders(), 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(leftover)));
    EXPECT_EQ(test::file_bytes(other_name / "not.txt"), "kalir");
    EXPECT_TRUE(fs::is_directory(foreign));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::file_bytes(file), kPlainHeader);
    EXPECT_EQ(test::file_bytes(elsewhere / "hedef.txt"), "dokunulmaz");
    EXPECT_TRUE(fs::exists(live->path() / "sorvek_plaintext.db"));

    // Its run over, the live folder goes with everything in it.
    const fs::path was_live = live->path();
    live.reset();
    EXPECT_FALSE(fs::exists(was_live));
    EXPECT_EQ(remove_leftover_migration_folders(), 0u);
}

TEST_F(LeftoverFolders, AStartWithoutATemporaryFolderRemovesNothing) {
    ::setenv("TMPDIR", (temporary / "yok").c_str(), 1);
    EXPECT_EQ(remove_leftover_migration_folders(), 0u);
    EXPECT_FALSE(MigrationWorkFolder::create("okul", 1));
}

}  // namespace
}  // namespace sorvek
