#include <gtest/gtest.h>

#include <fstream>

#include "db/data_seal.h"
#include "db/key_envelope.h"
#include "db/named_backup.h"
#include "support/admin_fixture.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

using NamedBackup = test::AdminFixture;

TEST(Megabytes, TwoDecimalsWithAPoint) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.00"}, {419'431, "0.40"}, {1'572'864, "1.50"}, {1'048'576ull * 1024, "1024.00"}};
    for (auto [bytes, text] : cases) EXPECT_EQ(format_megabytes(bytes), text) << bytes;
}

TEST_F(NamedBackup, ClosingBackupIsNamedAndSized) {
    platform.wall_now = test::fixed_local_time(2026, 1, 15, 14, 30, 5, 42);
    const auto result = create_backup(platform, selected(), kClosingBackupPrefix, kClosingBackupLabel);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->path, backup_folder() / "sorvek_2_0_kapanis_20260115_143005_042.backup");
    EXPECT_EQ(result->size_bytes, fs::file_size(database));
    EXPECT_EQ(result->message, "Kapanış yedeği oluşturuldu ve doğrulandı. Boyut: " + format_megabytes(result->size_bytes) +
                                   " MB. Konum: " + result->path.string());
    EXPECT_EQ(test::file_mode(result->path), 0600u);
    EXPECT_EQ(test::file_mode(backup_folder()), 0700u);

    // The same millisecond again names the same file, which is never overwritten.
    const auto seal = compute_data_seal(result->path);
    EXPECT_EQ(test::error_of(create_backup(platform, selected(), kClosingBackupPrefix, kClosingBackupLabel)),
              "Yedek hedefi zaten mevcut veya oluşturulamıyor.");
    EXPECT_EQ(compute_data_seal(result->path), seal);
}

TEST_F(NamedBackup, FolderThatCannotBeCreated) {
    test::write_file(backup_folder(), "bir dosya");
    EXPECT_EQ(test::error_of(create_backup(platform, selected(), kManualBackupPrefix, kManualBackupLabel)),
              "Yedekleme klasörü oluşturulamadı.");
}

TEST_F(NamedBackup, ADatabaseWhoseEnvelopeCannotBeReadIsNotCopied) {
    // The read lock held during the copy opens the database first, so an envelope that cannot be
    // read refuses the backup before a byte is copied.
    test::write_file(key_envelope_path(database), "{ bozuk");
    EXPECT_EQ(test::error_of(create_backup(platform, selected(), kManualBackupPrefix, kManualBackupLabel)),
              "Veritabanı güvenlik zarfı geçersiz.");
    EXPECT_TRUE(fs::is_empty(backup_folder()));
}

TEST_F(NamedBackup, DamagedDatabaseIsNeitherBackedUpNorCompacted) {
    // A table of many pages whose next-to-last page is then damaged: the description of the file
    // still reads, the integrity check does not.
    execute("CREATE TABLE Dolgu (metin TEXT); "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO Dolgu SELECT hex(randomblob(100)) FROM n; DELETE FROM Dolgu WHERE rowid % 2 = 0;");
    {
        std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(fs::file_size(database) - 2 * 1024 + 500));
        file.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
    }
    const auto seal = compute_data_seal(database);
    const auto size = fs::file_size(database);

    EXPECT_EQ(test::error_of(maintain_database(platform, selected())),
              "Yedek bütünlük denetiminden geçemedi ve güvenli biçimde silindi.");
    EXPECT_TRUE(fs::is_empty(backup_folder()));
    EXPECT_EQ(compute_data_seal(database), seal);
    EXPECT_EQ(fs::file_size(database), size);
}

}  // namespace
}  // namespace sorvek
