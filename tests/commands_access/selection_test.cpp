// The two database guards: one verified safety backup per selection before the first change, and
// a selection only after a passed read-only inspection.
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "app/command_db.h"
#include "db/data_seal.h"
#include "db/database_info.h"
#include "db/key_envelope.h"
#include "platform/secret_store.h"
#include "support/dispatch.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "Kütüphane-2026";

// Each test starts with a new database already selected in `state`, with its key envelope and an
// entry in the secret store. No change has been made through `change` yet, so the first call is
// the one that has to take the safety backup.
class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::call(state, platform, "bootstrap_state").ok);
        auto created = test::call(state, platform, "initialize_new_database",
                                  Json{{"password", kPassword}, {"confirmation", kPassword}}.dump());
        ASSERT_TRUE(created.ok) << created.value.dump();
    }

    // `canonical` resolves links and needs the file to exist, so this may be called only while the
    // database is in place.
    fs::path database() const { return fs::canonical(platform.folders.program_data / "sorvek.db"); }
    fs::path backups() const { return platform.folders.program_data / "yedekler"; }

    // Key envelopes lie in the same folder, so the name is checked at both ends. The directory
    // gives its entries in no fixed order; callers must tell backups apart by path, not by
    // position.
    std::vector<fs::path> safety_backups() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(backups())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("sorvek_2_0_islem_oncesi_") && name.ends_with(".db")) found.push_back(entry.path());
        }
        return found;
    }

    // Acts like a command that writes: `open_selected_read_write` takes the safety backup when one
    // is due, and its error comes back before anything is inserted.
    Status change(std::string_view title) {
        CommandArgs args = *parse_command_args("{}");
        CommandContext call{state, platform, ArgReader("test", args)};
        auto db = open_selected_read_write(call);
        if (!db) return fail(db.error());
        // The one bound value fills both the id and the title.
        auto st = db->prepare("INSERT INTO Kitaplar (kitap_id, kitap_adi) VALUES (?1, ?1)");
        st->bind(1, title);
        if (!st->run()) return fail("insert failed");
        return {};
    }

    std::optional<fs::path> selected() { return **state.selected_database.lock(); }

    test::TempFolder root;
    Platform platform = test::library_platform(root.path(), make_secret_service_store());
    AppState state;
};

TEST_F(SelectionTest, OneVerifiedSafetyBackupPerSelection) {
    // The seal has to be taken before the first change, as it is what the backup's content is
    // compared with.
    const std::string seal_before = compute_data_seal(database()).value();
    ASSERT_TRUE(change("SOR1"));
    auto first = safety_backups();
    ASSERT_EQ(first.size(), 1u);
    // The backup is the file as it was before the change, with its envelope beside it.
    EXPECT_EQ(compute_data_seal(first[0]).value(), seal_before);
    EXPECT_TRUE(fs::exists(key_envelope_path(first[0])));
    EXPECT_EQ(test::file_mode(first[0]), 0600u);
    auto info = read_database_info(platform, first[0]);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->summary.books, 0);

    // The backup of this selection exists already, so a second change adds none.
    ASSERT_TRUE(change("SOR2"));
    EXPECT_EQ(safety_backups().size(), 1u);

    // Selecting again (the same file) takes a new backup at the next change.
    ASSERT_TRUE(activate_database(state, platform, platform.folders.program_data / "sorvek.db"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a new millisecond, a new name
    ASSERT_TRUE(change("SOR3"));
    auto now = safety_backups();
    ASSERT_EQ(now.size(), 2u);
    for (const auto& backup : now) {
        auto described = read_database_info(platform, backup);
        ASSERT_TRUE(described) << described.error();
        // The first backup was taken before SOR1 and holds no books. The second was taken just
        // before SOR3, so it holds SOR1 and SOR2.
        EXPECT_EQ(described->summary.books, backup == first[0] ? 0 : 2);
    }
}

TEST_F(SelectionTest, AFailedSafetyBackupRefusesTheChangeAndIsRetried) {
    fs::remove_all(backups());
    // A plain file under the folder's name makes creating the folder fail, also when the tests run
    // as root, whom permissions would not stop.
    test::write_file(backups(), "a file where the backup folder should be");
    EXPECT_EQ(test::error_of(change("SOR1")), "Güvenlik yedeği klasörü oluşturulamadı.");
    // The flag may be set only after a finished backup. Left false here, it makes the next change
    // try again.
    EXPECT_FALSE(**state.safety_backup_done.lock());

    fs::remove(backups());
    ASSERT_TRUE(change("SOR1"));
    EXPECT_EQ(safety_backups().size(), 1u);
}

TEST_F(SelectionTest, FilesThatFailTheInspectionAreNotSelected) {
    const auto before = selected();
    ASSERT_TRUE(before);
    const std::string key = *platform.compatibility_key;
    const fs::path damaged = root / "hasarli.db";
    ASSERT_TRUE(test::create_library_database(damaged, key));
    // Ek_a is pointed at the tree of Ek_b, so the index on `a` holds 100 and 200 where the table
    // has 1 and 2. The file still opens with the right key and its pages can be read; only the
    // integrity check finds the contradiction.
    test::run_sql(damaged, key, R"(
        CREATE TABLE Ek (a INTEGER, b INTEGER);
        CREATE INDEX Ek_a ON Ek(a);
        CREATE INDEX Ek_b ON Ek(b);
        INSERT INTO Ek VALUES (1, 100), (2, 200);
        PRAGMA writable_schema = ON;
        UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master WHERE name = 'Ek_b') WHERE name = 'Ek_a';
    )");
    const fs::path truncated = root / "kesik.db";
    fs::copy_file(database(), truncated);
    // The envelope is copied along so that the key can be found for the copy. The refusal then
    // comes from the shortened file and not from a missing key.
    fs::copy_file(key_envelope_path(database()), key_envelope_path(truncated));
    fs::resize_file(truncated, 1000);
    const fs::path foreign = root / "yabanci.db";
    // The file is sound, but its random key is known neither to the secret store nor as the
    // compatibility key.
    ASSERT_TRUE(test::create_library_database(foreign, test::random_key()));

    const std::pair<fs::path, const char*> cases[] = {
        {damaged, "Veritabanı bütünlük denetiminden geçemedi."},
        {truncated, "Veritabanı anahtarı dosyayla eşleşmiyor."},
        {foreign, "Veritabanı anahtarı dosyayla eşleşmiyor."},
        {root / "yok.db", "Veritabanı dosyası doğrulama için açılamadı."},
    };
    ASSERT_TRUE(change("SOR1"));  // sets the safety-backup flag, which a refused selection keeps
    for (const auto& [file, sentence] : cases) {
        EXPECT_EQ(test::error_of(activate_database(state, platform, file)), sentence) << file;
        // A refused file must leave both the earlier selection and its backup flag as they were,
        // or the next change would go to the wrong file or take a needless backup.
        EXPECT_EQ(selected(), before);
        EXPECT_TRUE(**state.safety_backup_done.lock());
    }

    // At start, a damaged file in the default place is answered with its sentence; nothing is selected.
    fs::rename(damaged, platform.folders.program_data / "sorvek.db");
    // The envelope belonged to the database that the rename has just replaced. The damaged file
    // was made with the compatibility key and has none.
    fs::remove(key_envelope_path(platform.folders.program_data / "sorvek.db"));
    AppState later;
    EXPECT_EQ(test::call(later, platform, "bootstrap_state").error(), "Veritabanı bütünlük denetiminden geçemedi.");
    EXPECT_FALSE(**later.selected_database.lock());
}

// Folders made beforehand with wide modes are narrowed when used; another user's folder is refused.
TEST_F(SelectionTest, OurFoldersAreNarrowedWhenUsedAndAnotherUsersFolderIsRefused) {
    const fs::path data = platform.folders.program_data;
    fs::permissions(data, fs::perms::all);
    fs::permissions(backups(), fs::perms::all);
    AppState later;
    ASSERT_TRUE(test::call(later, platform, "bootstrap_state").ok);
    // `bootstrap_state` narrows the data folder; the backup folder is narrowed later, when
    // `change` writes a backup into it.
    EXPECT_EQ(test::file_mode(data), 0700u);
    ASSERT_TRUE(activate_database(state, platform, database()));
    ASSERT_TRUE(change("SOR1"));
    EXPECT_EQ(test::file_mode(backups()), 0700u);

    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    // Selecting again clears the backup flag set by SOR1. Without this the next change would not
    // touch the backup folder and the refusal could not show.
    ASSERT_TRUE(activate_database(state, platform, database()));
    // Group -1 leaves the group alone, so only the owner changes. Root could still write here, so
    // the refusal has to come from the owner check.
    ASSERT_EQ(::chown(backups().c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(test::error_of(change("SOR2")), "Yedekleme klasörü başka bir kullanıcıya ait olduğu için kullanılmadı.");
    // Ownership is given back before the next part, so that the data folder is the only one with
    // another owner.
    ASSERT_EQ(::chown(backups().c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);

    ASSERT_EQ(::chown(data.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0);
    AppState third;
    EXPECT_EQ(test::call(third, platform, "bootstrap_state").error(),
              "Veritabanı klasörü başka bir kullanıcıya ait olduğu için kullanılmadı.");
    EXPECT_FALSE(**third.selected_database.lock());
    ASSERT_EQ(::chown(data.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
}

}  // namespace
}  // namespace sorvek
