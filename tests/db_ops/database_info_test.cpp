/*
 * Checks the description that read_database_info gives of a library file: its resolved path and
 * name, school name, schema label, security mode and counts. Each test starts from a newly created
 * library, alters it with SQL through a separate call, and then reads the description. Errors are
 * compared as the exact sentences the user sees, for a path that does not resolve, a key that does
 * not fit and a broken foreign key. The two small readers for settings and counts are also tested
 * directly on an open database.
 */
#include "db/database_info.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

class DatabaseInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::create_library_database(database, key())); }
    // Reads the key from the platform on every call, so after a test replaces
    // platform.compatibility_key this returns the new key and not the one the file was made with.
    const std::string& key() const { return *platform.compatibility_key; }

    // Must stay the first member: the initialisers of platform and database both use it.
    test::TempFolder folder;
    Platform platform = test::library_platform(folder.path());
    fs::path database = folder / "sorvek.db";
};

TEST_F(DatabaseInfoTest, DescribesANewFileWithoutEnvelope) {
    auto info = read_database_info(platform, database);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->file_name, "sorvek.db");
    // The creation script stores an empty okul_adi, which counts as no name.
    EXPECT_EQ(info->school_name, std::nullopt);
    // The six tables have 14, 14, 8, 5, 2 and 7 columns, 50 together, so a column added to the
    // schema changes this label.
    EXPECT_EQ(info->schema_label, "Sorvek 1.6 \u00b7 6 tablo \u00b7 50 sütun");
    EXPECT_EQ(info->security_mode, "Eski uyumluluk anahtarı");
    EXPECT_TRUE(info->read_only);
    EXPECT_EQ(info->summary, LibrarySummary{});
    // The expected side is resolved too, because the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(info->canonical_path, fs::canonical(database));
}

TEST_F(DatabaseInfoTest, TheCanonicalPathResolvesLinksAndRelativeParts) {
    fs::create_directory(folder / "sub");
    fs::create_symlink(database, folder / "sub" / "link.db");
    // Combines both kinds of detour: a step down and up again, and a link at the end.
    auto info = read_database_info(platform, folder / "sub" / ".." / "sub" / "link.db");
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->canonical_path, fs::canonical(database));
    // The name is that of the file reached, not link.db.
    EXPECT_EQ(info->file_name, "sorvek.db");

    auto missing = read_database_info(platform, folder / "nothing.db");
    // The path is resolved before anything is opened, so a missing file gives the path sentence
    // and not one about the key.
    EXPECT_EQ(test::error_of(missing), "Veritabanı dosya yolu doğrulanamadı.");
}

// The okul_adi row decides as soon as it holds a value, even an empty one: the first case has a
// cloud name and still yields none. cloud_okul_adi is used only when the row is absent or NULL. A
// name made of blanks alone counts as none, including the Unicode spaces U+00A0 and U+3000, while
// blanks around a real name are kept.
TEST_F(DatabaseInfoTest, SchoolNameFromEitherSetting) {
    struct Case {
        const char* script;
        std::optional<std::string> expected;
    } cases[] = {
        {"UPDATE SistemAyarlari SET ayar_degeri = '' WHERE ayar_adi = 'okul_adi';"
         "INSERT INTO SistemAyarlari VALUES ('cloud_okul_adi', 'Merkez Ortaokulu');",
         std::nullopt},
        {"DELETE FROM SistemAyarlari WHERE ayar_adi = 'okul_adi';"
         "INSERT INTO SistemAyarlari VALUES ('cloud_okul_adi', ' Merkez Ortaokulu ');",
         " Merkez Ortaokulu "},
        {"UPDATE SistemAyarlari SET ayar_degeri = NULL WHERE ayar_adi = 'okul_adi';"
         "INSERT INTO SistemAyarlari VALUES ('cloud_okul_adi', 'Bulut Okulu');",
         "Bulut Okulu"},
        {"UPDATE SistemAyarlari SET ayar_degeri = '   ' WHERE ayar_adi = 'okul_adi';", std::nullopt},
        {"UPDATE SistemAyarlari SET ayar_degeri = '\u00a0\u3000' WHERE ayar_adi = 'okul_adi';", std::nullopt},
        {"UPDATE SistemAyarlari SET ayar_degeri = 'Atatürk Lisesi ' WHERE ayar_adi = 'okul_adi';",
         "Atatürk Lisesi "},
    };
    for (const auto& c : cases) {
        // Puts both settings back to the starting state, since all cases share one file and an
        // earlier cloud name would leak into the next.
        test::run_sql(database, key(), "DELETE FROM SistemAyarlari WHERE ayar_adi IN ('okul_adi', 'cloud_okul_adi');"
                                 "INSERT INTO SistemAyarlari VALUES ('okul_adi', '');");
        test::run_sql(database, key(), c.script);
        auto info = read_database_info(platform, database);
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(info->school_name, c.expected) << c.script;
    }
}

TEST_F(DatabaseInfoTest, SummaryCountsActiveStudentsOpenLoansAndWaitingReservations) {
    test::run_sql(database, key(), R"(
        INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, durum) VALUES
            (1, '1', 'A', 'B', 'Aktif'), (2, '2', 'C', 'D', NULL), (3, '3', 'E', 'F', 'Arsiv');
        INSERT INTO Kitaplar (kitap_id, kitap_adi) VALUES ('SOR1', 'X'), ('SOR2', 'Y'), ('SOR3', 'Z');
        INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi) VALUES
            ('SOR1', 1, '2026-01-01', '2026-01-15', NULL), ('SOR2', 2, '2026-01-01', '2026-01-15', '2026-01-10');
        INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih, durum) VALUES
            ('1', 1, '2026-01-01', 'Bekliyor'), ('2', 2, '2026-01-01', 'Tamamlandi'), ('3', 3, '2026-01-01', 'Hazir');
    )");
    auto info = read_database_info(platform, database);
    ASSERT_TRUE(info) << info.error();
    // Three books; two students, because a NULL durum counts as active and only 'Arsiv' is left
    // out; one loan without a return date; and one reservation, as 'Hazir' and 'Tamamlandi' are
    // not 'Bekliyor'.
    EXPECT_EQ(info->summary, (LibrarySummary{3, 2, 1, 1}));
}

TEST_F(DatabaseInfoTest, ALoanOfADeletedStudentFailsTheForeignKeyCheck) {
    // Enforcement is a setting of the connection, not of the file. Turning it off here lets the
    // loan of the unknown student 99 be stored, and the later check finds it.
    test::run_sql(database, key(), R"(
        PRAGMA foreign_keys = OFF;
        INSERT INTO Kitaplar (kitap_id, kitap_adi) VALUES ('SOR1', 'X');
        INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi) VALUES ('SOR1', 99, '2026-01-01', '2026-01-15');
    )");
    auto info = read_database_info(platform, database);
    EXPECT_EQ(test::error_of(info), "Veritabanı ilişkileri yabancı anahtar kontrolünden geçemedi.");
}

TEST_F(DatabaseInfoTest, SettingReaderKeepsValuesAsStoredAndRefusesOtherTypes) {
    test::run_sql(database, key(), "INSERT INTO SistemAyarlari VALUES ('bos', NULL), ('ikili', x'35'), ('metin', '  a ');");
    auto db = open_database_read_only(database, test::compatibility_keys(key()));
    ASSERT_TRUE(db) << db.error();
    // A stored NULL and a setting that does not exist (next line) give the same empty result, so
    // callers cannot tell them apart.
    EXPECT_EQ(read_system_setting(*db, "bos").value(), std::nullopt);
    EXPECT_EQ(read_system_setting(*db, "yok").value(), std::nullopt);
    EXPECT_EQ(read_system_setting(*db, "metin").value(), "  a ");
    // x'35' is the byte of the character 5, but it is stored as a blob and so is refused, not
    // converted.
    EXPECT_EQ(test::error_of(read_system_setting(*db, "ikili")), "Sistem ayarı okunamadı.");
    EXPECT_EQ(test::error_of(count_single_value(*db, "SELECT 'x'")), "Zozeduduv özeti okunamadı.");
}

TEST_F(DatabaseInfoTest, AFileThatDoesNotOpenYieldsTheOpenSentence) {
    // SetUp has already created the file with the former key, so the platform now holds one that
    // does not fit.
    platform.compatibility_key = test::random_key();
    EXPECT_EQ(test::error_of(read_database_info(platform, database)), "Veritabanı anahtarı dosyayla eşleşmiyor.");
}

}  // namespace
}  // namespace sorvek
