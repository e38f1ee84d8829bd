#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "db/partial_file.h"
#include "db/plaintext_export.h"
#include "db/vault_keys.h"
#include "export_fixture.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

class PlaintextExport : public test::ExportFixture {
public:
    test::Answer export_to(const fs::path& destination, std::string_view password, bool confirmed) {
        return run("export_plaintext_database",
                   Json{{"destination", destination.string()}, {"password", password}, {"confirmed", confirmed}}.dump());
    }
};

TEST_F(PlaintextExport, TargetCheckRefusesWhatExistsAndWrongExtensions) {
    test::write_file(exports / "there.db", "");
    fs::create_directory(exports / "folder.db");
    struct Case {
        fs::path target;
        std::string_view extension;
        std::string expected;  // empty: accepted
    };
    const std::string db_extension = "Hedef dosyanın uzantısı .db olmalıdır.";
    const std::vector<Case> cases = {
        {exports / "there.db", "db", "Hedef dosya zaten mevcut. Farklı bir ad seçin."},
        {exports / "folder.db", "db", "Hedef dosya zaten mevcut. Farklı bir ad seçin."},
        {exports / "KOPYA.DB", "db", ""},
        {exports / "paket.ZIP", "zip", ""},
        {exports / "kopya.sqlite", "db", db_extension},
        {exports / "kopya", "db", db_extension},
        {exports / "kopya.db.bak", "db", db_extension},
        {exports / "paket.7z", "zip", "Hedef dosyanın uzantısı .zip olmalıdır."},
        // Relative places and URI texts are never used as export targets.
        {"kopya.db", "db", "Hedef klasör belirlenemedi."},
        {"file:kopya.db?mode=memory&x=.db", "db", "Hedef klasör belirlenemedi."},
    };
    for (const auto& c : cases) {
        auto checked = check_export_target(c.target, c.extension);
        EXPECT_EQ(test::error_of(checked), c.expected) << c.target;
        if (checked) EXPECT_EQ(*checked, c.target.parent_path());
    }
    EXPECT_EQ(test::file_bytes(exports / "there.db"), "");
    EXPECT_TRUE(fs::is_directory(exports / "folder.db"));
    EXPECT_TRUE(fs::is_empty(exports / "folder.db"));
}

TEST_F(PlaintextExport, CopyIntoAFolderWithAnApostropheOpensWithoutAKeyWithTheSameCounts) {
    const fs::path folder = exports / "Okul'un aktarımı";
    fs::create_directory(folder);
    const fs::path destination = folder / "kopya.db";
    const auto answer = export_to(destination, password, true);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value["path"], destination.string());
    EXPECT_EQ(answer.value["sizeBytes"], fs::file_size(destination));
    EXPECT_EQ(answer.value["message"], "Düz metin veritabanı oluşturuldu ve doğrulandı: " + destination.string() +
                                           ". Bu hassas dosyayı aktarım tamamlanınca silin.");
    EXPECT_EQ(test::file_mode(destination), 0600u);
    // A plain SQLite file: the header is readable as it is.
    EXPECT_TRUE(test::file_bytes(destination).starts_with(std::string("SQLite format 3\0", 16)));
    auto source = open();
    for (std::string_view table : {"Ogrenciler", "Kitaplar", "Odunc_Islemleri", "SistemAyarlari", "Rezervasyonlar"}) {
        auto count = count_table_rows(source, table);
        ASSERT_TRUE(count);
        EXPECT_EQ(plain_count(destination, table), *count) << table;
    }
    // The export reads only: no safety backup.
    EXPECT_TRUE(backups("sorvek_2_0_islem_oncesi_").empty());
}

TEST_F(PlaintextExport, AuthorisationRefusesInOrderAndWritesNothing) {
    const fs::path destination = exports / "kopya.db";
    const auto refused = [&](std::string_view password_given, bool confirmed) {
        return export_to(destination, password_given, confirmed).error();
    };
    EXPECT_EQ(refused("yanlis-parola", false), "Hassas veri uyarısını okuyup açıkça onaylamalısınız.");
    EXPECT_EQ(refused("yanlis-parola", true), "Yönetici parolası yanlış.");
    end_session();
    EXPECT_EQ(refused(password, true), "Bu işlem için yönetici girişi gereklidir.");
    start_session();
    execute("DELETE FROM SistemAyarlari WHERE ayar_adi = 'admin_sifre'");
    EXPECT_EQ(refused(password, true), "Bu veritabanında yönetici parolası bulunamadı.");
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_FALSE(fs::exists(backup_folder()) && !backups("sorvek_2_0_islem_oncesi_").empty());
}

TEST_F(PlaintextExport, AMissingFolderLeavesNoFile) {
    const fs::path destination = exports / "yok" / "kopya.db";
    const auto answer = export_to(destination, password, true);
    EXPECT_EQ(answer.error(), "Düz metin veritabanı hedef dosyası oluşturulamadı.");
    EXPECT_FALSE(fs::exists(exports / "yok"));
}

TEST_F(PlaintextExport, ACopyThatFailsItsVerificationIsDeleted) {
    const fs::path destination = exports / "kopya.db";
    // A row lost between the export and the check.
    const auto lose_a_student = [](const fs::path& copy) {
        auto db = sql::Database::open(copy.string(), SQLITE_OPEN_READWRITE);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("DELETE FROM Ogrenciler WHERE okul_no = '4'"));
    };
    auto exported = export_plaintext_copy(selected(), destination, vault_database_keys(platform), lose_a_student);
    EXPECT_EQ(test::error_of(exported), "Ogrenciler tablosunun satır sayısı eşleşmedi.");
    EXPECT_TRUE(fs::is_empty(exports.path()));  // the partial too

    // A copy whose contract is broken is refused with the contract's sentence, and deleted too.
    const auto drop_a_table = [](const fs::path& copy) {
        auto db = sql::Database::open(copy.string(), SQLITE_OPEN_READWRITE);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("DROP TABLE DisiplinKayitlari"));
    };
    exported = export_plaintext_copy(selected(), destination, vault_database_keys(platform), drop_a_table);
    EXPECT_FALSE(exported);
    EXPECT_NE(test::error_of(exported).find("DisiplinKayitlari"), std::string::npos) << test::error_of(exported);
    EXPECT_TRUE(fs::is_empty(exports.path()));  // the partial too
}

// What a run leaves in the export folder, by name, hidden names included.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool is_plain_sqlite(const fs::path& file) { return test::file_bytes(file).starts_with(std::string("SQLite format 3\0", 16)); }

TEST_F(PlaintextExport, TheChosenNameAppearsOnlyOnceTheCopyIsVerified) {
    const fs::path destination = exports / "kopya.db";
    std::vector<std::string> during;
    const auto look = [&](const fs::path& copy) {
        during = names_in(exports.path());
        EXPECT_EQ(copy, exports / ".kopya.db.partial");
        EXPECT_TRUE(is_plain_sqlite(copy));
    };
    auto exported = export_plaintext_copy(selected(), destination, vault_database_keys(platform), look);
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ(during, std::vector<std::string>{".kopya.db.partial"});
    EXPECT_EQ(names_in(exports.path()), std::vector<std::string>{"kopya.db"});
    EXPECT_EQ(exported->size_bytes, fs::file_size(destination));
    EXPECT_EQ(test::file_mode(destination), 0600u);
    EXPECT_EQ(plain_count(destination, "Ogrenciler"), 4);
}

TEST_F(PlaintextExport, AKilledExportLeavesOnlyAHiddenPartialAndTheNextExportToTheNameSucceeds) {
    const fs::path destination = exports / "kopya.db";
    const fs::path partial = exports / ".kopya.db.partial";
    const auto keys = vault_database_keys(platform);
    ASSERT_TRUE(test::killed_in_child([&] {
        (void)export_plaintext_copy(selected(), destination, keys, [](const fs::path&) { test::kill_now(); });
    }));
    // The whole copy was written, never verified: it does not carry the chosen name.
    EXPECT_EQ(names_in(exports.path()), std::vector<std::string>{".kopya.db.partial"});
    EXPECT_TRUE(is_plain_sqlite(partial));
    // A kill inside SQLite's export leaves its journal beside the partial as well.
    test::write_file(exports / ".kopya.db.partial-journal", "yarim kalmis gunluk");

    const auto answer = export_to(destination, password, true);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(names_in(exports.path()), std::vector<std::string>{"kopya.db"});
    EXPECT_EQ(plain_count(destination, "Kitaplar"), 3);
}

TEST_F(PlaintextExport, APartialARunStillHoldsIsLeftAlone) {
    const fs::path destination = exports / "kopya.db";
    auto held = PartialFile::create(destination);
    ASSERT_TRUE(held);
    test::write_file(held->path(), "baska bir calismanin kopyasi");
    EXPECT_EQ(export_to(destination, password, true).error(), "Düz metin veritabanı hedef dosyası oluşturulamadı.");
    EXPECT_EQ(test::file_bytes(held->path()), "baska bir calismanin kopyasi");
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(PlaintextExport, AFileThatAppearsAtTheChosenNameMeanwhileIsNeverReplaced) {
    const fs::path destination = exports / "kopya.db";
    const auto appear = [&](const fs::path&) { test::write_file(destination, "kullanicinin dosyasi"); };
    auto exported = export_plaintext_copy(selected(), destination, vault_database_keys(platform), appear);
    EXPECT_EQ(test::error_of(exported), "Hedef dosya zaten mevcut. Farklı bir ad seçin.");
    EXPECT_EQ(test::file_bytes(destination), "kullanicinin dosyasi");
    EXPECT_EQ(names_in(exports.path()), std::vector<std::string>{"kopya.db"});
}

TEST_F(PlaintextExport, TableCountsQuoteTheName) {
    auto db = open();
    EXPECT_EQ(count_table_rows(db, "Kitaplar").value_or(-1), 3);
    EXPECT_EQ(test::error_of(count_table_rows(db, "Yok\"Tablo")), "Yok\"Tablo tablosunun satır sayısı doğrulanamadı.");
}

}  // namespace
}  // namespace sorvek
