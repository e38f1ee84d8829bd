// The first run, later starts and access recovery through the dispatcher, with the real Secret
// Service of the test session.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/database_info.h"
#include "db/vault_keys.h"
#include "db/key_envelope.h"
#include "platform/secret_store.h"
#include "support/dispatch.h"
#include "support/fake_clock.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "Kütüphane-2026";
constexpr const char* kMissingDeviceKey =
    "Bu veritabanının cihaz anahtarı bulunamadı. Kurtarma parolasıyla erişimi geri yükleyin.";
constexpr const char* kWrongRecovery = "Kurtarma parolası yanlış veya güvenlik zarfı bu veritabanına ait değil.";
constexpr const char* kCreatedMeanwhile = "Sorvek veritabanı bu işlem sırasında oluşturulmuş. Uygulamayı yeniden açın.";

std::string setup_args(std::string_view password, std::string_view confirmation) {
    return Json{{"password", password}, {"confirmation", confirmation}}.dump();
}

std::string recovery_args(std::string_view password) { return Json{{"recoveryPassword", password}}.dump(); }

class FirstRunTest : public ::testing::Test {
protected:
    fs::path database() const { return platform.folders.program_data / "sorvek.db"; }

    // Goes through the same two commands as the application's first start and leaves state logged
    // in as administrator with the new database selected.
    test::Answer first_run() {
        EXPECT_TRUE(test::call(state, platform, "bootstrap_state").ok);
        return test::call(state, platform, "initialize_new_database", setup_args(kPassword, kPassword));
    }

    // The device key is filed in the secret store under the database id from the key envelope, not
    // under the file's path.
    bool device_key_stored(const std::string& database_id) { return platform.secrets->read(database_id).has_value(); }

    test::TempFolder root;
    Platform platform = test::library_platform(root.path(), make_secret_service_store());
    test::FakeClock clock;
    // Members are initialised in the order declared, so the clock has to stand before the state
    // that takes its source, and the folder before the platform built on it.
    AppState state{clock.source()};
};

TEST_F(FirstRunTest, FirstRunEndToEnd) {
    auto start = test::call(state, platform, "bootstrap_state");
    ASSERT_TRUE(start.ok) << start.value.dump();
    EXPECT_EQ(start.value, Json::parse(R"({"appVersion": "2.1.2", "role": "NOBETCI", "adminSessionSecondsLeft": null,
                                           "database": null, "setupRequired": true})"));
    // The start already creates the data folder and its backup folder, before any database exists.
    EXPECT_EQ(test::file_mode(platform.folders.program_data), 0700u);
    EXPECT_TRUE(fs::is_directory(platform.folders.program_data / "yedekler"));

    auto created = test::call(state, platform, "initialize_new_database", setup_args(kPassword, kPassword));
    ASSERT_TRUE(created.ok) << created.value.dump();
    const Json expected_database = Json::parse(R"({"fileName": "sorvek.db", "schoolName": null,
        "schemaLabel": "Sorvek 1.6 · 6 tablo · 50 sütun", "securityMode": "Sistem anahtar kasası", "readOnly": true,
        "summary": {"books": 0, "students": 0, "activeLoans": 0, "pendingReservations": 0}})");
    // Creating the database also opens an administrator session of 1800 seconds, without a
    // separate login.
    EXPECT_EQ(created.value["role"], "ADMIN");
    EXPECT_EQ(created.value["adminSessionSecondsLeft"], 1800);
    EXPECT_EQ(created.value["database"], expected_database);
    EXPECT_EQ(created.value["setupRequired"], false);

    // The file, its active envelope with one recipient, the credential entry; nothing temporary left.
    EXPECT_EQ(test::file_mode(database()), 0600u);
    EXPECT_EQ(test::file_mode(key_envelope_path(database())), 0600u);
    auto envelope = read_key_envelope(database());
    ASSERT_TRUE(envelope) << envelope.error();
    EXPECT_EQ(envelope->state, EnvelopeState::active);
    EXPECT_EQ(envelope->recipients.size(), 1u);
    EXPECT_TRUE(device_key_stored(envelope->database_id));
    // A name outside these three would be a leftover of the creation, such as a temporary file.
    for (const auto& entry : fs::directory_iterator(platform.folders.program_data)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "sorvek.db" || name == "sorvek.db.sorvek-key.json" || name == "yedekler") << name;
    }

    // The settings hold the 22 defaults and the password hash; no other table has rows.
    {
        auto db = open_database_read_only(database(), vault_database_keys(platform));
        ASSERT_TRUE(db) << db.error();
        // The 22 defaults and the password hash make 23 rows.
        EXPECT_EQ(count_single_value(*db, "SELECT COUNT(*) FROM SistemAyarlari").value(), 23);
        EXPECT_TRUE(read_system_setting(*db, "admin_sifre").value().value_or("").starts_with("$argon2id$"));
        for (const char* table : {"Ogrenciler", "Kitaplar", "Odunc_Islemleri", "Rezervasyonlar", "DisiplinKayitlari"})
            EXPECT_EQ(count_single_value(*db, "SELECT COUNT(*) FROM " + std::string(table)).value(), 0) << table;
    }
    // The file is encrypted with its own key, not with the compatibility key.
    EXPECT_EQ(test::error_of(open_database_read_only(database(), test::compatibility_keys(*platform.compatibility_key))),
              "Veritabanı anahtarı dosyayla eşleşmiyor.");

    // A later start finds, inspects and selects the database.
    AppState later{clock.source()};
    // The role is back to NOBETCI although no time has passed on the shared clock: the session
    // lives in the AppState, not in the database.
    auto again = test::call(later, platform, "bootstrap_state");
    ASSERT_TRUE(again.ok) << again.value.dump();
    EXPECT_EQ(again.value["role"], "NOBETCI");
    EXPECT_EQ(again.value["database"], expected_database);
    // The selected path is stored in canonical form, so the expected path is resolved before
    // comparing.
    EXPECT_EQ(**later.selected_database.lock(), fs::canonical(database()));
}

TEST_F(FirstRunTest, FoldersMadeWideBeforehandAreNarrowedByTheFirstRun) {
    fs::create_directories(platform.folders.program_data / "yedekler");
    // The folders are opened to everyone first, because folders the application creates itself
    // would have the narrow mode anyway and prove nothing.
    fs::permissions(platform.folders.program_data, fs::perms::all);
    fs::permissions(platform.folders.program_data / "yedekler", fs::perms::all);
    auto created = first_run();
    ASSERT_TRUE(created.ok) << created.value.dump();
    EXPECT_EQ(test::file_mode(platform.folders.program_data), 0700u);
    EXPECT_EQ(test::file_mode(platform.folders.program_data / "yedekler"), 0700u);
}

TEST_F(FirstRunTest, StartWithoutTheFirstPlace) {
    // An empty path stands for a missing XDG data folder. It is an error only while no database
    // turns up in the other places, as the second half shows.
    platform.folders.program_data.clear();
    EXPECT_EQ(test::call(state, platform, "bootstrap_state").error(), "XDG veri klasörü bulunamadı.");

    // An older database in the third place is found and selected all the same.
    fs::create_directories(platform.folders.user_profile);
    // This database is encrypted with the compatibility key, which is why its security mode below
    // differs from that of a new one.
    ASSERT_TRUE(test::create_library_database(platform.folders.user_profile / "sorvek.db", *platform.compatibility_key));
    auto start = test::call(state, platform, "bootstrap_state");
    ASSERT_TRUE(start.ok) << start.value.dump();
    EXPECT_EQ(start.value["setupRequired"], false);
    EXPECT_EQ(start.value["database"]["securityMode"], "Eski uyumluluk anahtarı");
}

TEST_F(FirstRunTest, SetupIsValidatedBeforeAnythingIsCreated) {
    // The length is counted in characters, not bytes, and the mismatch row uses passwords that are
    // long enough, so only the comparison can refuse it.
    struct Case {
        const char* password;
        const char* confirmation;
        const char* sentence;
    } cases[] = {
        {"kısa", "kısa", "Yönetici parolası en az 10 karakter olmalıdır."},
        {"ççççççççç", "ççççççççç", "Yönetici parolası en az 10 karakter olmalıdır."},  // 18 bytes, 9 characters
        {kPassword, "Kütüphane-2025", "Yönetici parolaları uyuşmuyor."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::call(state, platform, "initialize_new_database", setup_args(c.password, c.confirmation)).error(),
                  c.sentence);
    }
    // bootstrap_state is left out of this test because it would create the folder itself; its
    // absence shows that validation comes before any write.
    EXPECT_FALSE(fs::exists(platform.folders.program_data));
}

TEST_F(FirstRunTest, SetupIsRefusedWhereverADatabaseAlreadyIs) {
    // A database in the second place: the search would select it, so no new one may hide it.
    fs::create_directories(platform.folders.local_app_data);
    ASSERT_TRUE(test::create_library_database(platform.folders.local_app_data / "sorvek.db", *platform.compatibility_key));
    // Nothing is selected in this state yet, so the command has to search the other places itself
    // before creating anything.
    EXPECT_EQ(test::call(state, platform, "initialize_new_database", setup_args(kPassword, kPassword)).error(),
              kCreatedMeanwhile);
    EXPECT_FALSE(fs::exists(database()));

    // Selected already (here: that same database).
    ASSERT_TRUE(test::call(state, platform, "bootstrap_state").ok);
    // With the file gone, the earlier selection is the only reason left to refuse.
    fs::remove(platform.folders.local_app_data / "sorvek.db");
    EXPECT_EQ(test::call(state, platform, "initialize_new_database", setup_args(kPassword, kPassword)).error(),
              kCreatedMeanwhile);
    EXPECT_FALSE(fs::exists(database()));

    // Anything at the default path, even a folder.
    AppState fresh{clock.source()};
    fs::create_directories(database());
    EXPECT_EQ(test::call(fresh, platform, "initialize_new_database", setup_args(kPassword, kPassword)).error(),
              kCreatedMeanwhile);
}

TEST_F(FirstRunTest, AccessIsRecoveredWithTheRecoveryPasswordAndGuessesAreCounted) {
    ASSERT_TRUE(first_run().ok);
    const std::string database_id = read_key_envelope(database()).value().database_id;
    // Removing the stored key imitates a database whose device key is lost while its file and
    // envelope remain.
    ASSERT_TRUE(platform.secrets->remove(database_id));

    AppState later{clock.source()};
    auto start = test::call(later, platform, "bootstrap_state");
    EXPECT_EQ(start.error(), kMissingDeviceKey);
    // A database that cannot be opened must not stay selected.
    EXPECT_FALSE(**later.selected_database.lock());

    // Wrong guesses count in the login limiter: the third locks for a second.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::call(later, platform, "recover_default_database_access", recovery_args("yanlış parola")).error(),
                  kWrongRecovery);
    EXPECT_FALSE(device_key_stored(database_id));
    // Even the right password is refused while the lock lasts, and login_admin below is locked as
    // well because both share one limiter.
    EXPECT_EQ(test::call(later, platform, "recover_default_database_access", recovery_args(kPassword)).error(),
              "Çok sayıda hatalı parola denemesi yapıldı. 1 saniye sonra yeniden deneyin.");
    EXPECT_EQ(test::call(later, platform, "login_admin", R"({"password": "x"})").error(),
              "Çok sayıda hatalı parola denemesi yapıldı. 1 saniye sonra yeniden deneyin.");
    // Moving the fake clock by the one second named in the message ends the lock without a real
    // wait.
    clock.advance(std::chrono::seconds(1));

    auto recovered = test::call(later, platform, "recover_default_database_access", recovery_args(kPassword));
    ASSERT_TRUE(recovered.ok) << recovered.value.dump();
    // Recovery restores access to the file but grants no administrator session.
    EXPECT_EQ(recovered.value["role"], "NOBETCI");
    EXPECT_EQ(recovered.value["adminSessionSecondsLeft"], nullptr);
    EXPECT_EQ(recovered.value["database"]["securityMode"], "Sistem anahtar kasası");
    // The key is written back under the same database id, which is what lets the new start below
    // open the file without the password.
    EXPECT_TRUE(device_key_stored(database_id));

    // The recovered key opens the database for a new start too.
    AppState third{clock.source()};
    EXPECT_TRUE(test::call(third, platform, "bootstrap_state").ok);
}

TEST_F(FirstRunTest, RecoveryEndsTheSessionAndNeedsTheDefaultPlace) {
    // No database exists yet, so recovery has nothing to work on, whatever the password.
    EXPECT_EQ(test::call(state, platform, "recover_default_database_access", recovery_args(kPassword)).error(),
              "Kurtarılacak Sorvek veritabanı otomatik konumda bulunamadı.");
    ASSERT_TRUE(first_run().ok);
    // The device key is still stored here, so recovery also works when it is not needed.
    // first_run() left an administrator session, and the role below shows that recovery ended it.
    auto recovered = test::call(state, platform, "recover_default_database_access", recovery_args(kPassword));
    ASSERT_TRUE(recovered.ok) << recovered.value.dump();
    EXPECT_EQ(recovered.value["role"], "NOBETCI");
}

}  // namespace
}  // namespace sorvek
