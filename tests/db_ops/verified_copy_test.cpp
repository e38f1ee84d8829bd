/*
 * Checks how a database file is sealed, copied and backed up. A seal is the SHA-256 of the file's
 * bytes, and copy_verified_backup makes a private copy of the database together with its key
 * envelope, if it has one. take_safety_backup builds on the same rules: the file goes into the
 * backup folder under a name made from the wall clock. The fixture creates a real library database
 * with the platform's compatibility key, which resolve_backup_folder also needs to read the folder
 * setting.
 */
#include "db/verified_copy.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "db/data_seal.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file, so a comparison
// alone does not prove that a file exists.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class VerifiedCopyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::create_library_database(database, key())); }
    // Reads the platform's current key each time. Once a test replaces compatibility_key, key()
    // returns the new one, which does not open the database made in SetUp.
    const std::string& key() const { return *platform.compatibility_key; }

    test::TempFolder folder;
    Platform platform = test::library_platform(folder.path());
    fs::path database = folder / "sorvek.db";
};

TEST(DataSealTest, SealIsTheSha256OfTheBytes) {
    test::TempFolder folder;
    test::write_file(folder / "empty", "");
    test::write_file(folder / "abc", "abc");
    EXPECT_EQ(compute_data_seal(folder / "empty").value(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(compute_data_seal(folder / "abc").value(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(test::error_of(compute_data_seal(folder / "missing")), "Veritabanı dosyası doğrulama için açılamadı.");
    // A folder can be opened but not read, which is why this sentence differs from the one for a
    // missing file.
    EXPECT_EQ(test::error_of(compute_data_seal(folder.path())), "Veritabanı dosyası doğrulama için okunamadı.");

    // Two at a time: each file's own seal, and the first file's failure reported before the second's.
    auto pair = compute_data_seals(folder / "abc", folder / "empty");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->first, compute_data_seal(folder / "abc").value());
    EXPECT_EQ(pair->second, compute_data_seal(folder / "empty").value());
    // Both paths fail here, each with its own sentence, so the text shows which failure was
    // reported: the folder comes first and its read error wins.
    EXPECT_EQ(test::error_of(compute_data_seals(folder.path(), folder / "missing")),
              "Veritabanı dosyası doğrulama için okunamadı.");
    EXPECT_EQ(test::error_of(compute_data_seals(folder / "abc", folder / "missing")),
              "Veritabanı dosyası doğrulama için açılamadı.");
}

TEST_F(VerifiedCopyTest, CopyEqualsItsSourceAndCarriesTheEnvelope) {
    const fs::path copy = folder / "copy.db";
    ASSERT_TRUE(copy_verified_backup(database, copy));
    EXPECT_EQ(read_bytes(copy), read_bytes(database));
    EXPECT_EQ(test::file_mode(copy), 0600u);
    // A source without an envelope is a normal case: the copy succeeds and no envelope is made for
    // it.
    EXPECT_FALSE(fs::exists(folder / "copy.db.sorvek-key.json"));

    // This text lacks the members that read_key_envelope asks for, yet it is copied as it stands:
    // the copy carries bytes and does not parse them.
    test::write_file(folder / "sorvek.db.sorvek-key.json", R"({"version": 1})");
    ASSERT_TRUE(copy_verified_backup(database, folder / "copy2.db"));
    EXPECT_EQ(read_bytes(folder / "copy2.db.sorvek-key.json"), R"({"version": 1})");
    EXPECT_EQ(test::file_mode(folder / "copy2.db.sorvek-key.json"), 0600u);
}

TEST_F(VerifiedCopyTest, AnExistingTargetIsLeftAlone) {
    const fs::path copy = folder / "copy.db";
    test::write_file(copy, "already here");
    EXPECT_EQ(test::error_of(copy_verified_backup(database, copy)), "Yedek hedefi zaten mevcut veya oluşturulamıyor.");
    EXPECT_EQ(read_bytes(copy), "already here");
    // Not even through a link planted at the name.
    fs::create_symlink(folder / "elsewhere", folder / "link.db");
    // The link's target does not exist, so opening the name for writing in the ordinary way would
    // follow the link and create elsewhere. The name counts as taken although fs::exists would say
    // false for it.
    EXPECT_EQ(test::error_of(copy_verified_backup(database, folder / "link.db")),
              "Yedek hedefi zaten mevcut veya oluşturulamıyor.");
    EXPECT_FALSE(fs::exists(folder / "elsewhere"));
}

TEST_F(VerifiedCopyTest, FailedCopiesLeaveNothingBehind) {
    test::write_file(folder / "empty.db", "");
    test::write_file(folder / "empty.db.sorvek-key.json", "{}");
    EXPECT_EQ(test::error_of(copy_verified_backup(folder / "empty.db", folder / "copy.db")),
              "Veritabanı yedeği kaynak dosyayla aynı boyutta değil.");
    // The source has an envelope beside it, so both the copy and the copy's envelope have to be
    // absent after the failure.
    EXPECT_FALSE(fs::exists(folder / "copy.db"));
    EXPECT_FALSE(fs::exists(folder / "copy.db.sorvek-key.json"));

    EXPECT_EQ(test::error_of(copy_verified_backup(folder / "missing.db", folder / "copy.db")),
              "Kaynak veritabanı kopyalama için açılamadı.");
    EXPECT_FALSE(fs::exists(folder / "copy.db"));
}

// The setting names one folder beside the database. White space around it is trimmed, so "  Arşiv
// Yedek \t" gives "Arşiv Yedek" with its inner space kept. A value that could lead elsewhere, such
// as "..", "a/b" or "a\\b", or that is blank after trimming, gives the default yedekler instead of
// an error.
TEST_F(VerifiedCopyTest, BackupFolderFollowsASafeSetting) {
    struct Case {
        const char* value;  // nullptr: the row is missing
        const char* folder;
    } cases[] = {
        {"yedekler", "yedekler"}, {"  Arşiv Yedek \t", "Arşiv Yedek"}, {"", "yedekler"},
        {".", "yedekler"},        {"..", "yedekler"},                   {"a/b", "yedekler"},
        {"a\\b", "yedekler"},     {"   ", "yedekler"},                  {nullptr, "yedekler"},
    };
    for (const auto& c : cases) {
        // Removes the row of the previous case, so the insert below adds the one value under test
        // and the nullptr case really runs without a row.
        test::run_sql(database, key(), "DELETE FROM SistemAyarlari WHERE ayar_adi = 'yedekleme_klasoru';");
        if (c.value) {
            // The connection and its statement end with this block, before resolve_backup_folder
            // opens the file itself.
            auto db = open_with_database_key(database, OpenMode::read_write, key());
            ASSERT_TRUE(db);
            auto st = db->prepare("INSERT INTO SistemAyarlari VALUES ('yedekleme_klasoru', ?1)");
            ASSERT_TRUE(st);
            st->bind(1, c.value);
            ASSERT_TRUE(st->run());
        }
        auto resolved = resolve_backup_folder(platform, database);
        ASSERT_TRUE(resolved) << resolved.error();
        EXPECT_EQ(*resolved, folder / c.folder) << (c.value ? c.value : "(missing)");
    }
}

TEST_F(VerifiedCopyTest, BackupFolderFallsBackWithoutOpeningWhatCannotBeRead) {
    test::run_sql(database, key(), "UPDATE SistemAyarlari SET ayar_degeri = 'ozel' WHERE ayar_adi = 'yedekleme_klasoru';");
    EXPECT_EQ(resolve_backup_folder(platform, database).value(), folder / "ozel");
    // From here on the stored value ozel is out of reach, and the default folder is used without
    // an error.
    platform.compatibility_key = test::random_key();  // the file no longer opens
    EXPECT_EQ(resolve_backup_folder(platform, database).value(), folder / "yedekler");
    // 4095 bytes is one short of 4096. The default is again placed beside the file that was asked
    // about.
    test::write_file(folder / "small.db", std::string(4095, 'x'));
    EXPECT_EQ(resolve_backup_folder(platform, folder / "small.db").value(), folder / "yedekler");
    // Without a parent folder there is no place even for the default, so this case is an error and
    // not a fallback.
    EXPECT_EQ(test::error_of(resolve_backup_folder(platform, "sorvek.db")), "Veritabanı klasörü belirlenemedi.");
}

TEST_F(VerifiedCopyTest, SafetyBackupIsNamedByTheLocalTimeInAPrivateFolder) {
    // Fixes the clock, so the file name can be predicted: 15 January 2026, 14:30:05 and 42 ms
    // become 20260115_143005_042, with the milliseconds padded to three digits.
    platform.wall_now = test::fixed_local_time(2026, 1, 15, 14, 30, 5, 42);
    auto backup = take_safety_backup(platform, database);
    ASSERT_TRUE(backup) << backup.error();
    EXPECT_EQ(*backup, folder / "yedekler" / "sorvek_2_0_islem_oncesi_20260115_143005_042.db");
    EXPECT_EQ(read_bytes(*backup), read_bytes(database));
    EXPECT_EQ(test::file_mode(folder / "yedekler"), 0700u);

    // Two in the same millisecond: the first stays as it was.
    const std::string first = read_bytes(*backup);
    // Changes the source, so that a second backup written over the first would show up as
    // different bytes. The clock still stands at the same millisecond, so both backups want the
    // same name and the second is refused.
    test::run_sql(database, key(), "INSERT INTO Kitaplar (kitap_id, kitap_adi) VALUES ('SOR1', 'X');");
    EXPECT_EQ(test::error_of(take_safety_backup(platform, database)),
              "İlk işlem öncesi doğrulanmış güvenlik yedeği alınamadı.");
    EXPECT_EQ(read_bytes(*backup), first);
}

TEST_F(VerifiedCopyTest, SafetyBackupFolderThatCannotBeCreated) {
    test::write_file(folder / "yedekler", "a file where the folder should be");
    EXPECT_EQ(test::error_of(take_safety_backup(platform, database)), "Güvenlik yedeği klasörü oluşturulamadı.");
}

}  // namespace
}  // namespace sorvek
