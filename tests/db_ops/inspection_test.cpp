#include "db/inspection.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/verified_copy.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// An index whose b-tree is another index's: the rows are readable, but SQLite's integrity check
// finds the index entries missing.
constexpr const char* kDamageAnIndex = R"(
    CREATE TABLE Ek (a INTEGER, b INTEGER);
    CREATE INDEX Ek_a ON Ek(a);
    CREATE INDEX Ek_b ON Ek(b);
    INSERT INTO Ek VALUES (1, 100), (2, 200), (3, 300);
    PRAGMA writable_schema = ON;
    UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master WHERE name = 'Ek_b') WHERE name = 'Ek_a';
    PRAGMA writable_schema = OFF;
)";

constexpr const char* kNoTables =
    "Veritabanı 1.6 şema sözleşmesiyle eşleşmiyor. Ogrenciler tablosu bulunamadı; Kitaplar tablosu "
    "bulunamadı; Odunc_Islemleri tablosu bulunamadı; Rezervasyonlar tablosu bulunamadı; "
    "SistemAyarlari tablosu bulunamadı; DisiplinKayitlari tablosu bulunamadı.";

class InspectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::create_library_database(database, key())); }
    const std::string& key() const { return *platform.compatibility_key; }

    test::TempFolder folder;
    Platform platform = test::library_platform(folder.path());
    fs::path database = folder / "sorvek.db";
};

TEST(IntegrityRuleTest, OnlyOkInAnyCasePasses) {
    for (const char* row : {"ok", "OK", "Ok", "oK"}) EXPECT_TRUE(integrity_row_passes(row)) << row;
    for (const char* row : {"ok ", " ok", "okay", "", "o", "*** in database main ***"})
        EXPECT_FALSE(integrity_row_passes(row)) << row;
}

TEST_F(InspectionTest, AHealthyFilePassesAndIsDescribed) {
    auto info = inspect_database_read_only(platform, database);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->canonical_path, fs::canonical(database));
    EXPECT_TRUE(check_database_integrity(platform, database));
}

TEST_F(InspectionTest, ADamagedFileFailsBothFormsOfTheIntegrityRule) {
    test::run_sql(database, key(), kDamageAnIndex);
    EXPECT_EQ(test::error_of(check_database_integrity(platform, database)), "Veritabanı bütünlük denetiminden geçemedi.");
    EXPECT_EQ(test::error_of(inspect_database_read_only(platform, database)), "Veritabanı bütünlük denetiminden geçemedi.");

    auto db = open_database_read_write(database, test::compatibility_keys(key()));
    ASSERT_TRUE(db) << db.error();
    const auto row = first_integrity_row(*db);
    ASSERT_TRUE(row);
    EXPECT_EQ(test::error_of(run_maintenance_integrity_check(*db)), "Veritabanı bütünlük denetiminden geçemedi: " + *row);
}

TEST_F(InspectionTest, TruncatedAndForeignFilesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* sentence;
    } cases[] = {
        {"other key", [](const fs::path& p) { ASSERT_TRUE(test::create_library_database(p, test::random_key())); },
         "Veritabanı anahtarı dosyayla eşleşmiyor."},
        {"not a database", [](const fs::path& p) { test::write_file(p, std::string(8192, 'x')); },
         "Veritabanı anahtarı dosyayla eşleşmiyor."},
        {"truncated", [this](const fs::path& p) {
             fs::copy_file(database, p);
             fs::resize_file(p, fs::file_size(p) / 2);
         },
         // The key opens the first page; the pages missing after it are damage, not a wrong key.
         "Veritabanı dosyası bozuk olduğu için okunamadı."},
        // SQLite takes an empty file for an empty database: it opens, but has none of the tables.
        {"empty", [](const fs::path& p) { test::write_file(p, ""); }, kNoTables},
    };
    // Enough pages that half of the file lies beyond the first page.
    test::run_sql(database, key(), "CREATE TABLE Dolgu (x TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) INSERT INTO Dolgu SELECT hex(randomblob(100)) FROM n;");
    for (const auto& c : cases) {
        const fs::path file = folder / (std::string(c.name) + ".db");
        c.make(file);
        EXPECT_EQ(test::error_of(inspect_database_read_only(platform, file)), c.sentence) << c.name;
    }
}

TEST_F(InspectionTest, VerificationComparesSealsAndSummaries) {
    const fs::path copy = folder / "copy.db";
    ASSERT_TRUE(copy_verified_backup(database, copy));
    EXPECT_TRUE(verify_backup_copy(platform, database, copy));

    // The same rows but other bytes: a write undone again still changes the file.
    test::run_sql(copy, key(), "INSERT INTO Kitaplar (kitap_id, kitap_adi) VALUES ('SOR1', 'X'); DELETE FROM Kitaplar;");
    EXPECT_EQ(test::error_of(verify_backup_copy(platform, database, copy)),
              "Geçiş kopyasının veri mührü kaynak veritabanıyla eşleşmiyor.");

    test::run_sql(copy, key(), "INSERT INTO Kitaplar (kitap_id, kitap_adi) VALUES ('SOR1', 'X');");
    EXPECT_EQ(test::error_of(verify_backup_copy(platform, database, copy)),
              "Geçiş kopyasının veri mührü kaynak veritabanıyla eşleşmiyor.");
    EXPECT_TRUE(fs::exists(copy));  // never deleted here

    // A source that fails its own inspection is reported before the copy is looked at.
    EXPECT_EQ(test::error_of(verify_backup_copy(platform, folder / "missing.db", copy)),
              "Veritabanı dosyası doğrulama için açılamadı.");
}

}  // namespace
}  // namespace sorvek
