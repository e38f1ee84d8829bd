/*
 * Runs the backup and maintenance commands against a fixture database and checks both their
 * answers and the files they leave behind. A shared helper compares a backup with the live
 * database, so it has to run before anything changes that database. Session rules are tested by
 * ending the fixture's session and calling again; what follows in the same test then runs without
 * one.
 */
#include <gtest/gtest.h>

#include <regex>

#include "db/data_seal.h"
#include "db/inspection.h"
#include "db/key_envelope.h"
#include "db/named_backup.h"
#include "support/admin_fixture.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

using BackupCommands = test::AdminFixture;

// The answer names a backup that is the database's verified twin: same seal, same summary.
void expect_verified_backup(const test::AdminFixture& fixture, const Platform& platform, const test::Answer& answer,
                            const char* prefix, const char* label) {
    // A failed ASSERT leaves just this helper, but that is enough to keep the lines below from
    // reading fields a refused answer may not have.
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    const fs::path path = answer.value["path"].get<std::string>();
    EXPECT_EQ(path.parent_path(), fixture.backup_folder());
    // regex_match has to cover the whole name, for example
    // sorvek_2_0_el_ile_20260115_143005_042.backup: date, time and milliseconds after the prefix.
    EXPECT_TRUE(std::regex_match(path.filename().string(),
                                 std::regex(std::string(prefix) + R"(_\d{8}_\d{6}_\d{3}\.backup)")))
        << path;
    EXPECT_EQ(answer.value["sizeBytes"], fs::file_size(path));
    EXPECT_EQ(test::file_mode(path), 0600u);
    const std::string size = answer.value["message"].get<std::string>();
    EXPECT_TRUE(size.starts_with(std::string(label) + " oluşturuldu ve doğrulandı. Boyut: ")) << size;
    EXPECT_TRUE(size.ends_with(" MB. Konum: " + path.string())) << size;
    // Equal seals tie the copy to the database as it is now; the verification below then runs on
    // the same pair of files.
    EXPECT_EQ(compute_data_seal(path), compute_data_seal(fixture.database));
    const auto verified = verify_backup_copy(platform, fixture.database, path);
    EXPECT_TRUE(verified) << verified.error();
}

TEST_F(BackupCommands, ManualBackupIsVerifiedAndCarriesTheEnvelope) {
    // Gives the database a key envelope, which the comparison further down needs; the update test
    // below skips this step and expects no envelope beside its backup.
    upgrade_to_vault();
    const auto answer = run("create_manual_backup");
    expect_verified_backup(*this, platform, answer, "sorvek_2_0_el_ile", "El ile güvenlik yedeği");
    const fs::path envelope_copy = key_envelope_path(answer.value["path"].get<std::string>());
    EXPECT_EQ(test::file_bytes(envelope_copy), test::file_bytes(key_envelope_path(database)));
    EXPECT_EQ(test::file_mode(envelope_copy), 0600u);

    // The same command that has just succeeded is refused once the session is gone, so the missing
    // session is what makes the difference.
    end_session();
    EXPECT_EQ(run("create_manual_backup").error(), "Bu işlem için yönetici girişi gereklidir.");
}

TEST_F(BackupCommands, UpdateBackupNeedsNoSessionButADatabase) {
    // Ended before the first command, so the backup below succeeds without an administrator. It
    // carries the same prefix and label as a manual one.
    end_session();
    expect_verified_backup(*this, platform, run("prepare_update_installation"), "sorvek_2_0_el_ile",
                           "El ile güvenlik yedeği");
    EXPECT_TRUE(backups("sorvek_2_0_el_ile_")[0].extension() == ".backup");
    EXPECT_FALSE(fs::exists(key_envelope_path(backups("sorvek_2_0_el_ile_")[0])));  // none to copy

    // A fresh state has no database selected, so the command fails for that reason and not for
    // want of a session.
    AppState empty{clock.source()};
    EXPECT_EQ(test::call(empty, platform, "prepare_update_installation").error(), "Sorvek veritabanı bulunamadı.");
}

TEST_F(BackupCommands, MaintenanceBacksUpFirstThenCompacts) {
    // Free pages to reclaim: a filled table dropped again.
    execute("CREATE TABLE Dolgu (metin TEXT); "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO Dolgu SELECT hex(randomblob(200)) FROM n; DROP TABLE Dolgu;");
    // Taken after the filling and dropping but before the command, because compaction rewrites the
    // file and these values could not be had afterwards.
    const auto seal_before = compute_data_seal(database);
    const auto size_before = fs::file_size(database);

    const auto answer = run("maintain_database");
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    const fs::path backup = answer.value["backupPath"].get<std::string>();
    EXPECT_TRUE(std::regex_match(backup.filename().string(), std::regex(R"(sorvek_2_0_bakim_oncesi_\d{8}_\d{6}_\d{3}\.backup)")));
    EXPECT_EQ(compute_data_seal(backup), seal_before);  // the file as it was before the compaction
    EXPECT_EQ(answer.value["beforeBytes"], size_before);
    EXPECT_EQ(answer.value["afterBytes"], fs::file_size(database));
    // Proves that the dropped table really left space to reclaim; without it the sums below would
    // also hold for a run that freed nothing.
    EXPECT_LT(fs::file_size(database), size_before);
    EXPECT_EQ(answer.value["reclaimedBytes"], size_before - fs::file_size(database));
    EXPECT_EQ(answer.value["message"], "Veritabanı bakımı tamamlandı. Kazanılan alan: " +
                                           format_megabytes(size_before - fs::file_size(database)) +
                                           " MB. Bakım öncesi yedek doğrulandı: " + backup.string());
    // The compacted file has to pass the integrity check itself, since the seal above covers the
    // backup alone.
    EXPECT_TRUE(check_database_integrity(platform, database));

    // Nothing left to reclaim.
    const auto again = run("maintain_database");
    // The first run has already compacted the file, so this one succeeds with 0 bytes reclaimed
    // instead of failing.
    ASSERT_TRUE(again.ok) << again.value.dump();
    EXPECT_EQ(again.value["reclaimedBytes"], 0);
    EXPECT_NE(again.value["message"].get<std::string>().find("Kazanılan alan: 0.00 MB."), std::string::npos);
    // The second run made its own backup although there was nothing to gain, and the first one is
    // still there.
    EXPECT_EQ(backups("sorvek_2_0_bakim_oncesi_").size(), 2u);

    end_session();
    EXPECT_EQ(run("maintain_database").error(), "Bu işlem için yönetici girişi gereklidir.");
}

}  // namespace
}  // namespace sorvek
