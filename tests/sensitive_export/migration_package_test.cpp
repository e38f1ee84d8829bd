/*
 * Tests the cloud migration commands from the summary to the finished archive. Most tests send a
 * form through the command interface and then check the answer, the chosen destination, the
 * temporary folder and the stored settings, so that a refusal is also shown to leave nothing
 * behind. Archives are opened with the external unzip program rather than the project's own
 * reader. Two tests call create_migration_package directly, because its last argument lets them
 * step in just before the archive gets its final name.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <regex>

#include "db/migration_package.h"
#include "db/migration_work_folder.h"
#include "db/vault_keys.h"
#include "export_fixture.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// The defaults carry blanks at both ends on purpose: the manifest and the remembered settings are
// later expected without them.
Json form(std::string school = "  Atatürk Lisesi ", std::string code = " 12/34 ÖZEL ", std::string person = " Ayşe Yılmaz ",
          std::string email = " ayse@okul.k12.tr ", std::string note = " İlk aktarım ") {
    return Json{{"schoolName", school}, {"institutionCode", code}, {"authorizedPerson", person},
                {"authorizedEmail", email}, {"note", note}};
}

class MigrationPackage : public test::ExportFixture {
public:
    // Without given_password the fixture's own password is sent, so a test names one only when it
    // wants a wrong one.
    test::Answer package(const fs::path& destination, const Json& input, bool approval = true, bool delivery = true,
                         std::optional<std::string> given_password = std::nullopt) {
        Json args = {{"destination", destination.string()},
                     {"input", input},
                     {"password", given_password.value_or(password)},
                     {"institutionalApproval", approval},
                     {"deliveryAcknowledgement", delivery}};
        return run("create_cloud_migration_package", args.dump());
    }
    test::Answer summary() { return run("get_cloud_migration_summary"); }
    std::size_t safety_backups() {
        // The backup folder need not exist before the first backup, and a missing folder counts as
        // none.
        return fs::exists(backup_folder()) ? backups("sorvek_2_0_islem_oncesi_").size() : 0;
    }
    fs::path destination = exports / "paket.zip";
};

TEST_F(MigrationPackage, SummaryCountsAndRemembersTheInstitution) {
    auto answer = summary();
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    // Keys are compared as a list, so their order in the answer counts as well as their presence.
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer.value.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"schoolName", "institutionCode", "authorizedPerson", "authorizedEmail",
                                              "totalBooks", "totalStudents", "activeLoans", "overdueLoans",
                                              "pendingReservations", "disciplineRecords", "cashRecords", "description"}));
    // Two active students (Arsiv and NULL left out); the loan due today is active, not overdue;
    // Bekliyor and Hazir are pending; no cash table.
    EXPECT_EQ(answer.value, Json::parse(R"({"schoolName": "", "institutionCode": "", "authorizedPerson": "",
        "authorizedEmail": "", "totalBooks": 3, "totalStudents": 2, "activeLoans": 2, "overdueLoans": 1,
        "pendingReservations": 2, "disciplineRecords": 1, "cashRecords": 0,
        "description": "Paket özeti: 3 kitap, 2 aktif öğrenci, 2 aktif ödünç, 1 geciken kitap, 2 aktif rezervasyon."})"));

    // With the table present its rows are counted, not its amounts: 5 and 7.5 give 2.
    execute("CREATE TABLE KasaIslemleri (id INTEGER PRIMARY KEY, tutar REAL); INSERT INTO KasaIslemleri (tutar) VALUES (5), (7.5);");
    set_setting("okul_adi", "Atatürk Lisesi");
    EXPECT_EQ(summary().value["cashRecords"], 2);
    EXPECT_EQ(summary().value["schoolName"], "Atatürk Lisesi");
    // A remembered empty school name wins over okul_adi.
    set_setting("cloud_okul_adi", "");
    EXPECT_EQ(summary().value["schoolName"], "");

    end_session();
    EXPECT_EQ(summary().error(), "Bu işlem için yönetici girişi gereklidir.");
}

TEST_F(MigrationPackage, InputIsReadBeforeThePassword) {
    // Neither call sends a password or an acknowledgement, so an error that names `input` shows
    // that the form is read first. The first call sends text where an object belongs, the second
    // leaves the field out.
    const auto answer = run("create_cloud_migration_package",
                            Json{{"destination", destination.string()}, {"input", "okul"}}.dump());
    EXPECT_TRUE(answer.error().starts_with("invalid args `input` for command `create_cloud_migration_package`: "))
        << answer.error();
    const auto absent = run("create_cloud_migration_package", Json{{"destination", destination.string()}}.dump());
    EXPECT_TRUE(absent.error().starts_with("invalid args `input` for command `create_cloud_migration_package`: "))
        << absent.error();
}

TEST_F(MigrationPackage, AcknowledgementsComeBeforeAnyBackupOrFile) {
    // The password is wrong in both rounds, yet the answer is about the missing acknowledgement,
    // which shows the order of the two checks. Only with both given does the same password get its
    // own refusal.
    for (auto [approval, delivery] : {std::pair{false, true}, std::pair{true, false}}) {
        EXPECT_EQ(package(destination, form(), approval, delivery, "yanlis-parola").error(),
                  "Hassas veri uyarısını okuyup açıkça onaylamalısınız.");
    }
    EXPECT_EQ(package(destination, form(), true, true, "yanlis-parola").error(), "Yönetici parolası yanlış.");
    EXPECT_EQ(safety_backups(), 0u);
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(MigrationPackage, RefusalsAfterTheSafetyBackupInOrder) {
    const std::string required = "Okul adı, kurum kodu ve yetkili ad soyad zorunludur.";
    const std::string email = "Yetkili e-posta adresi geçerli değil.";
    const std::string note = "Ek not en fazla 1000 karakter olabilir.";
    std::string sh127;
    // The letter takes two bytes in UTF-8, so 127 of them and "@" make 128 characters but 255
    // bytes. The refusal therefore shows that the address is limited by bytes.
    for (int i = 0; i < 127; ++i) sh127 += "ş";
    struct Case {
        fs::path target;
        Json input;
        std::string expected;
    };
    // Most cases hold several mistakes at once, and the expected sentence tells which check comes
    // first: destination, then required fields, then e-mail, then note. The fourth has only a tab
    // as the person's name, which counts as blank.
    const std::vector<Case> cases = {
        // The destination before the form.
        {exports / "paket.7z", form("", "", "", "yok", std::string(1001, 'x')), "Hedef dosyanın uzantısı .zip olmalıdır."},
        {destination, form("  ", "", "", "yok", std::string(1001, 'x')), required},
        {destination, form("Okul", " ", "Kişi"), required},
        {destination, form("Okul", "1", "\t"), required},
        {destination, form("Okul", "1", "Kişi", "adres-yok", std::string(1001, 'x')), email},
        {destination, form("Okul", "1", "Kişi", sh127 + "@"), email},  // 255 bytes
        {destination, form("Okul", "1", "Kişi", "a@b", std::string(1001, 'x')), note},
    };
    // Most cases share one destination, which works because a refusal leaves no file there; a file
    // left behind would change the next answer.
    for (const auto& c : cases) {
        EXPECT_EQ(package(c.target, c.input).error(), c.expected) << c.input.dump();
        EXPECT_FALSE(fs::exists(c.target));
    }
    // These 1001 letters are 2002 bytes. Since the next test has 1000 of them accepted, 2000 bytes
    // in all, the note is limited by characters, unlike the address.
    std::string sh1001;
    for (int i = 0; i < 1001; ++i) sh1001 += "ş";
    EXPECT_EQ(package(destination, form("Okul", "1", "Kişi", "", sh1001)).error(), note);
    // One safety backup for the selection, taken before the first refusal.
    EXPECT_EQ(safety_backups(), 1u);
    EXPECT_TRUE(temporary_entries().empty());
}

TEST_F(MigrationPackage, LimitsAreAcceptedAtTheirEdge) {
    std::string sh126;
    for (int i = 0; i < 126; ++i) sh126 += "ş";
    std::string sh1000;
    for (int i = 0; i < 1000; ++i) sh1000 += "ş";
    // Nothing follows the "@", and the address is still accepted: what is checked here is its
    // presence and the length.
    const std::string email254 = sh126 + "a@";  // 252 + 2 bytes
    ASSERT_EQ(email254.size(), 254u);
    auto answer = package(destination, form("Okul", "1", "Kişi", email254, sh1000));
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    const auto manifest = Json::parse(test::program_output({"unzip", "-p", destination.string(), "manifest.json"}));
    EXPECT_EQ(manifest["yetkili"]["eposta"], email254);
    EXPECT_EQ(manifest["notlar"]["ek_not"], sh1000);

    // An empty e-mail is kept as an empty text; three characters with "@" pass.
    for (std::string address : {"", "a@b"}) {
        // The length in the name gives paket_0.ZIP and paket_3.ZIP, so the second round doesn't
        // meet the first one's file. The capital letters also show that the extension is compared
        // without regard to case.
        const fs::path target = exports / ("paket_" + std::to_string(address.size()) + ".ZIP");
        ASSERT_TRUE(package(target, form("Okul", "1", "Kişi", address)).ok);
        EXPECT_EQ(Json::parse(test::program_output({"unzip", "-p", target.string(), "manifest.json"}))["yetkili"]["eposta"],
                  address);
    }
}

TEST_F(MigrationPackage, ThePackageHoldsThreeStandardEntriesAndTheSummaryRemembersTheForm) {
    ::setenv("TZ", "<+03>-3", 1);
    ::tzset();
    // The clock is set again now that the zone has changed, so that ten o'clock is meant in the
    // new one. POSIX zone strings count hours west of Greenwich as positive, so "-3" is three
    // hours ahead and appears in the manifest as +03:00.
    platform.wall_now = test::fixed_local_time(2026, 10, 5, 10, 0, 0, 0);
    auto answer = package(destination, form());
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value["path"], destination.string());
    EXPECT_EQ(answer.value["sizeBytes"], fs::file_size(destination));
    EXPECT_EQ(answer.value["message"], "Bulut göç hazırlık paketi oluşturuldu: " + destination.string() +
                                           ". Paketi doğrudan yüklemeyin; Sorvek süper yöneticisine iletin.");
    // Only the owner may read or write the package, which matters because the database inside is
    // not encrypted.
    EXPECT_EQ(test::file_mode(destination), 0600u);
    EXPECT_TRUE(temporary_entries().empty());

    // A real unpacker reads the three entries in order.
    EXPECT_EQ(test::program_output({"unzip", "-Z1", destination.string()}), "sorvek_plaintext.db\nmanifest.json\nREADME.txt\n");
    const std::string details = test::program_output({"unzip", "-Z", "-v", destination.string()});
    // Counts how often a line occurs in the detailed listing. A property that holds for each entry
    // must occur three times, once per entry; the search texts keep the listing's own spacing and
    // break if it differs.
    auto occurrences = [&](const std::string& needle) {
        std::size_t n = 0;
        for (auto at = details.find(needle); at != std::string::npos; at = details.find(needle, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(occurrences("compression method:                             deflated"), 3u) << details;
    // This is the earliest date the DOS format can hold. The entries carry it although the clock
    // stands at 2026, so their times don't depend on when the package was made.
    EXPECT_EQ(occurrences("file last modified on (DOS date/time):          1980 Jan 1 00:00:00"), 3u) << details;
    EXPECT_EQ(occurrences("Unix file attributes (100644 octal):            -rw-r--r--"), 3u) << details;
    EXPECT_EQ(occurrences("file security status:                           not encrypted"), 3u) << details;
    EXPECT_EQ(occurrences("There is no zipfile comment."), 1u) << details;
    EXPECT_EQ(occurrences("Zip64"), 0u) << details;
    EXPECT_EQ(occurrences("ZIP64"), 0u) << details;

    EXPECT_EQ(test::program_output({"unzip", "-p", destination.string(), "README.txt"}),
              "SORVEK CLOUD GÖÇ HAZIRLIK PAKETİ\n\nBu paket okul tarafından doğrudan buluta yüklenmez.\n"
              "Kurumsal onay sonrasında Sorvek platform süper yöneticisine güvenli kanaldan iletilir.\n\n"
              "İçerik:\n- sorvek_plaintext.db\n- manifest.json\n- README.txt\n");
    // Compared as exact text, so key order, indentation and the absence of a final line break are
    // checked too. The figures are those of the fixture's rows, for example two loans out, of
    // which one is late.
    EXPECT_EQ(test::program_output({"unzip", "-p", destination.string(), "manifest.json"}),
              R"({
  "paket_tipi": "sorvek_cloud_goc_hazirlik_paketi",
  "paket_surumu": "2.0",
  "olusturulma_tarihi": "2026-10-05T10:00:00+03:00",
  "masaustu_surum": "2.1.2",
  "okul": {
    "okul_adi": "Atatürk Lisesi",
    "kurum_kodu": "12/34 ÖZEL"
  },
  "yetkili": {
    "ad_soyad": "Ayşe Yılmaz",
    "eposta": "ayse@okul.k12.tr"
  },
  "ozet": {
    "toplam_kitap": 3,
    "toplam_ogrenci": 2,
    "oduncte_olan": 2,
    "geciken_kitaplar": 1,
    "aktif_rezervasyon": 2,
    "disiplin_kaydi": 1,
    "kasa_islemi": 0
  },
  "notlar": {
    "ek_not": "İlk aktarım",
    "politik_not": "Bu paket doğrudan buluta yüklenmez. Kurumsal onay sonrasında Sorvek platform süper yöneticisine iletilir."
  }
})");

    // The database inside opens without a key.
    const fs::path unpacked = exports / "acik";
    fs::create_directory(unpacked);
    test::program_output({"unzip", "-q", destination.string(), "sorvek_plaintext.db", "-d", unpacked.string()});
    // The copy holds all four students, although the summary counts only the two active ones.
    EXPECT_EQ(plain_count(unpacked / "sorvek_plaintext.db", "Ogrenciler"), 4);

    const auto remembered = summary();
    EXPECT_EQ(remembered.value["schoolName"], "Atatürk Lisesi");
    EXPECT_EQ(remembered.value["institutionCode"], "12/34 ÖZEL");
    EXPECT_EQ(remembered.value["authorizedPerson"], "Ayşe Yılmaz");
    EXPECT_EQ(remembered.value["authorizedEmail"], "ayse@okul.k12.tr");

    // The destination exists now: refused, and left as it is.
    const auto size = fs::file_size(destination);
    EXPECT_EQ(package(destination, form()).error(), "Hedef dosya zaten mevcut. Farklı bir ad seçin.");
    EXPECT_EQ(fs::file_size(destination), size);
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(MigrationPackage, AFailedSettingsWriteLeavesNoPackageAndTheSettingsAsTheyWere) {
    // An old value is stored first so that undoing the write can be told from never having had
    // one.
    set_setting("cloud_kurum_kodu", "eski");
    // The trigger makes a single setting fail. Settings written along with it must then be undone
    // as well: the institution code goes back to its old value and the school name stays absent.
    execute(R"(CREATE TRIGGER refuse_email BEFORE INSERT ON SistemAyarlari WHEN NEW.ayar_adi = 'cloud_yetkili_eposta'
               BEGIN SELECT RAISE(ABORT, 'kapali'); END;)");
    EXPECT_EQ(package(destination, form()).error(), "Bulut göçü kurum bilgileri kaydedilemedi.");
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(temporary_entries().empty());
    EXPECT_EQ(setting("cloud_kurum_kodu"), "eski");
    EXPECT_EQ(setting("cloud_okul_adi"), "<none>");
}

TEST_F(MigrationPackage, AFolderPlantedAtTheWorkFolderNameIsNotUsed) {
    // The name a predictable work folder would take, pointing elsewhere.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(platform.wall_now().time_since_epoch()).count();
    const fs::path elsewhere = exports / "baskasinin";
    fs::create_directory(elsewhere);
    // The name can be worked out in advance because the clock is fixed: the prefix, the cleaned
    // institution code and the milliseconds. A package that simply reused an existing folder would
    // follow the link and write its plaintext database into the other folder.
    fs::create_directory_symlink(elsewhere, temporary / ("sorvek_cloud_goc_12_34_Özel_" + std::to_string(millis)));
    ASSERT_TRUE(package(destination, form()).ok);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(temporary_entries().size(), 1u);  // only the planted link
}

TEST_F(MigrationPackage, AKilledPackageLeavesNothingUnderTheChosenNameAndTheNextStartRemovesItsFolder) {
    const auto keys = vault_database_keys(platform);
    MigrationInstitution institution{"Okul", "12/34", "Kişi", "", ""};
    // The callback kills only the child process, so the test goes on here with the files the child
    // left on disk.
    ASSERT_TRUE(test::killed_in_child([&] {
        (void)create_migration_package(platform, selected(), destination, institution, keys, "2.1.2",
                                       [](const fs::path&) { test::kill_now(); });
    }));
    // The whole archive was written under its hidden name; the plaintext copy is still in the
    // work folder, which the killed run could not remove.
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(fs::exists(exports / ".paket.zip.partial"));
    const auto left = temporary_entries();
    ASSERT_EQ(left.size(), 1u);
    // The length is given because the text contains a zero byte at its end, where a plain
    // conversion would stop; all 16 bytes belong to the header. Finding them readable shows that
    // the copy left behind is not encrypted.
    EXPECT_TRUE(test::file_bytes(left[0] / "sorvek_plaintext.db").starts_with(std::string("SQLite format 3\0", 16)));

    // Called directly in place of a new program start; the answer is the number of folders
    // removed.
    EXPECT_EQ(remove_leftover_migration_folders(), 1u);
    EXPECT_TRUE(temporary_entries().empty());
    // The next package to the same name is made, and the dead run's partial goes with it.
    ASSERT_TRUE(package(destination, form()).ok);
    EXPECT_FALSE(fs::exists(exports / ".paket.zip.partial"));
    EXPECT_EQ(test::program_output({"unzip", "-Z1", destination.string()}), "sorvek_plaintext.db\nmanifest.json\nREADME.txt\n");
}

TEST_F(MigrationPackage, AFileThatAppearsAtTheChosenNameMeanwhileIsNeverReplaced) {
    MigrationInstitution institution{"Okul", "12/34", "Kişi", "", ""};
    // The file is created after the archive is complete under its hidden name, so a check made at
    // the beginning could not have seen it. The refusal must come from the last step, which gives
    // the archive its name, and the user's bytes must stay.
    const auto appear = [&](const fs::path&) { test::write_file(destination, "kullanicinin dosyasi"); };
    auto made = create_migration_package(platform, selected(), destination, institution, vault_database_keys(platform),
                                         "2.1.2", appear);
    EXPECT_EQ(test::error_of(made), "Hedef dosya zaten mevcut. Farklı bir ad seçin.");
    EXPECT_EQ(test::file_bytes(destination), "kullanicinin dosyasi");
    EXPECT_FALSE(fs::exists(exports / ".paket.zip.partial"));
    EXPECT_TRUE(temporary_entries().empty());
}

TEST(MigrationNames, FolderCodeKeepsLettersAndDigits) {
    // Characters other than letters and digits become underscores, runs of them shrink to one and
    // those at the ends go: "_a__b_" gives "a_b". If nothing is left, "okul" stands in.
    // Lower-casing touches ASCII letters only, so "ÖZEL" turns into "Özel" with its first letter
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12/34 ÖZEL", "12_34_Özel"}, {"///", "okul"}, {"", "okul"}, {"_a__b_", "a_b"}, {"Kod-9", "kod_9"},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(migration_folder_code(code), expected) << code;
}

TEST(MigrationNames, MomentsCarryTheOffsetAndOnlyANeededFraction) {
    ::setenv("TZ", "<-0530>5:30", 1);
    ::tzset();
    using namespace std::chrono;
    // The positive 5:30 in the zone string means behind Greenwich. A half-hour zone with a minus
    // sign tests both the sign and the minutes of the offset.
    const auto base = sys_days{year{2026} / 10 / 5} + hours{12};  // 06:30 at -05:30
    // A fraction is written in groups of three digits, as many as are needed: 120 ms stays ".120"
    // instead of ".12", 5 ns needs nine digits, and a whole second gets none.
    const std::vector<std::pair<system_clock::time_point, std::string>> cases = {
        {base, "2026-10-05T06:30:00-05:30"},
        {base + milliseconds{120}, "2026-10-05T06:30:00.120-05:30"},
        {base + microseconds{123456}, "2026-10-05T06:30:00.123456-05:30"},
        {base + nanoseconds{5}, "2026-10-05T06:30:00.000000005-05:30"},
    };
    for (const auto& [moment, expected] : cases) EXPECT_EQ(format_local_rfc3339(moment), expected);
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace sorvek
