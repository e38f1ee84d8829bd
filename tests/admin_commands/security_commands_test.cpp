/*
 * Drives the security upgrade, the password change and the login by command name, then compares
 * places that must agree: the key the database file opens with, the key envelope, the device key
 * in the secret store and the stored password hash. The fixture puts a recording store into the
 * platform, so a case can also tell which accounts were written or taken back. Refusal cases check
 * that nothing moved; crash cases build the half-finished state by hand and let the next command
 * settle it. A successful password change ends the session, so further administrator steps need a
 * new one.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/vault_keys.h"
#include "db/key_envelope.h"
#include "db/key_vault.h"
#include "platform/secret_store.h"
#include "support/admin_fixture.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// The real Secret Service, with a note of every account written and removed.
class RecordingStore final : public SecretStore {
public:
    explicit RecordingStore(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}
    SecretResult<void> write(std::string_view account, std::span<const std::uint8_t> secret) override {
        // Noted before the inner call, so an attempt counts even when the inner store reports an
        // error.
        written.emplace_back(account);
        return inner_->write(account, secret);
    }
    SecretResult<SecretBytes> read(std::string_view account) override { return inner_->read(account); }
    SecretResult<void> remove(std::string_view account) override {
        removed.emplace_back(account);
        return inner_->remove(account);
    }
    std::vector<std::string> written, removed;

private:
    // Shared ownership keeps the original store alive once the platform's own pointer is replaced
    // by this wrapper.
    std::shared_ptr<SecretStore> inner_;
};

class SecurityCommands : public test::AdminFixture {
public:
    void SetUp() override {
        AdminFixture::SetUp();
        // The wrapper must take the old pointer before the next line overwrites it. Writes made
        // during the base SetUp are not in the lists, so they start empty for each test.
        store = std::make_shared<RecordingStore>(platform.secrets);
        platform.secrets = store;
    }
    // Builds the argument object for both commands. They share the "confirmation" key but name the
    // other two passwords differently, so those keys are passed in.
    static std::string three(std::string_view first_key, std::string_view first, std::string_view second_key,
                             std::string_view second, std::string_view confirmation) {
        return Json{{first_key, first}, {second_key, second}, {"confirmation", confirmation}}.dump();
    }
    test::Answer upgrade(std::string_view current, std::string_view recovery, std::string_view confirmation) {
        return run("upgrade_database_security",
                   three("currentPassword", current, "recoveryPassword", recovery, confirmation));
    }
    test::Answer change(std::string_view current, std::string_view replacement, std::string_view confirmation) {
        return run("change_admin_password", three("currentPassword", current, "newPassword", replacement, confirmation));
    }
    // True while the file is still encrypted with the compatibility key. It tries that key
    // directly and ignores any envelope, which makes it the test for whether the rekey took place.
    bool opens_with_compatibility_key() {
        return open_with_database_key(database, OpenMode::recheck, *platform.compatibility_key).has_value();
    }
    // Opens the file with the keys the program itself would pick. This holds before and after an
    // upgrade, so it shows that the database stays usable, not which key it has.
    bool opens_through_key_choice() { return open_database_read_only(database, vault_database_keys(platform)).has_value(); }
    bool session_active() { return admin_session_status(state)->active; }

    std::shared_ptr<RecordingStore> store;
};

TEST_F(SecurityCommands, UpgradeMovesTheDatabaseToTheDeviceKey) {
    // All three values are the same password because the upgrade refuses a recovery password that
    // differs from the administrator's.
    const auto answer = upgrade(password, password, password);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value["role"], "ADMIN");
    EXPECT_EQ(answer.value["database"]["securityMode"], "Sistem anahtar kasası");

    const auto envelope = read_key_envelope(database);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->state, EnvelopeState::active);
    EXPECT_EQ(envelope->recipients.size(), 1u);
    // This line and the next belong together: the old key no longer fits, yet the program's own
    // choice of key still opens the file.
    EXPECT_FALSE(opens_with_compatibility_key());
    EXPECT_TRUE(opens_through_key_choice());
    EXPECT_TRUE(session_active());

    // Only the device key opens it now: without it the open fails until recovery restores it.
    ASSERT_TRUE(delete_device_key(platform, envelope->database_id));
    EXPECT_EQ(open_database_read_only(database, vault_database_keys(platform)).error(), kMissingDeviceKey);
    ASSERT_TRUE(recover_device_key(platform, database, password));
    EXPECT_TRUE(opens_through_key_choice());

    // The safety backup keeps the file as it was, on the compatibility key.
    const auto safety = backups("sorvek_2_0_islem_oncesi_");
    // Must be an ASSERT, since the next line indexes the first element.
    ASSERT_EQ(safety.size(), 1u);
    EXPECT_TRUE(open_with_database_key(safety[0], OpenMode::recheck, *platform.compatibility_key));

    // The second attempt is refused before a backup is made, so the count below stays at one.
    EXPECT_EQ(upgrade(password, password, password).error(), "Veritabanı güvenliği daha önce yükseltilmiş.");
    EXPECT_EQ(backups("sorvek_2_0_islem_oncesi_").size(), 1u);
}

TEST_F(SecurityCommands, UpgradeChecksPasswordsBeforeTouchingAnything) {
    struct Case {
        const char* current;
        const char* recovery;
        const char* confirmation;
        const char* sentence;
    };
    // The rows show the order of the checks. In the first, the recovery password differs from both
    // the current one and its confirmation, and the confirmation sentence wins. In the second only
    // the comparison with the current password can fail. In the third all three agree, which
    // leaves the check against the stored password.
    const Case cases[] = {
        {"Kütüphane-2025!", "Baska-parola-1", "Baska-parola-2", "Kurtarma parolaları eşleşmiyor."},
        {"Kütüphane-2025!", "Baska-parola-1", "Baska-parola-1", "Kurtarma parolası mevcut yönetici parolasıyla aynı olmalıdır."},
        {"Yanlis-parola-1", "Yanlis-parola-1", "Yanlis-parola-1", "Yönetici parolası yanlış."},
    };
    for (const auto& c : cases) EXPECT_EQ(upgrade(c.current, c.recovery, c.confirmation).error(), c.sentence);
    execute("DELETE FROM SistemAyarlari WHERE ayar_adi = 'admin_sifre'");
    EXPECT_EQ(upgrade(password, password, password).error(), "Bu veritabanında yönetici parolası bulunamadı.");
    // The password row is still missing here, yet the session sentence answers: the session is
    // checked before the stored password is looked up.
    end_session();
    EXPECT_EQ(upgrade(password, password, password).error(), "Bu işlem için yönetici girişi gereklidir.");

    EXPECT_FALSE(fs::exists(key_envelope_path(database)));
    EXPECT_TRUE(backups("").empty());
    EXPECT_TRUE(store->written.empty());
    EXPECT_TRUE(opens_with_compatibility_key());
}

TEST_F(SecurityCommands, FailedRekeyLeavesTheCompatibilityKey) {
    // Another connection's read transaction keeps the rekey from writing its pages.
    auto reader = open_with_database_key(database, OpenMode::read_only, *platform.compatibility_key);
    ASSERT_TRUE(reader);
    // BEGIN alone takes no lock in SQLite; the SELECT takes the shared lock, and the open
    // transaction holds it until the connection closes.
    ASSERT_TRUE(reader->exec("BEGIN; SELECT COUNT(*) FROM Kitaplar;"));
    const auto answer = upgrade(password, password, password);
    // Closed before the checks, because the lock would also block the second upgrade at the end of
    // this test.
    reader->close();

    const auto safety = backups("sorvek_2_0_islem_oncesi_");
    ASSERT_EQ(safety.size(), 1u);
    EXPECT_EQ(answer.error(), "Veritabanı güvenliği yükseltilemedi: Veritabanı yeni güvenli anahtarla şifrelenemedi. "
                              "Doğrulanmış yedek korundu: " + safety[0].string());
    EXPECT_FALSE(fs::exists(key_envelope_path(database)));
    // Exactly one account was written, so the comparison below proves that this same account, and
    // no other, was removed.
    ASSERT_EQ(store->written.size(), 1u);
    EXPECT_EQ(store->removed, store->written);  // the new device key is gone again
    EXPECT_TRUE(opens_with_compatibility_key());
    EXPECT_TRUE(opens_through_key_choice());

    // Nothing stands in the way of a later attempt.
    EXPECT_TRUE(upgrade(password, password, password).ok);
}

TEST_F(SecurityCommands, AnUpgradeCutOffBeforeRekeyingCanRunAgain) {
    // A crash after the envelope was written and before the file took the new key left a
    // "prepared" envelope and its device key; the file still opens with the compatibility key.
    const auto left = enable_key_vault(platform, database, password);
    ASSERT_TRUE(left) << left.error();
    // Opening the file with the compatibility key leaves the envelope "prepared", as the next line
    // checks. It turns "active" only when the file opens with the envelope's own key.
    ASSERT_TRUE(opens_through_key_choice());
    EXPECT_EQ(read_key_envelope(database)->state, EnvelopeState::prepared);

    const auto answer = upgrade(password, password, password);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    const auto envelope = read_key_envelope(database);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->state, EnvelopeState::active);
    // A different id means the upgrade made a new envelope and did not finish the old one. Device
    // keys are stored under the database id, so the old id must turn up among the removed
    // accounts.
    EXPECT_NE(envelope->database_id, left->envelope.database_id);
    EXPECT_NE(std::find(store->removed.begin(), store->removed.end(), left->envelope.database_id), store->removed.end());
    EXPECT_FALSE(opens_with_compatibility_key());
    EXPECT_TRUE(opens_through_key_choice());
}

TEST_F(SecurityCommands, APreparedEnvelopeTheFileAlreadyUsesIsKept) {
    // The file took the envelope's key, so the envelope is not a leftover: the first open makes it
    // "active" and the upgrade is done already.
    const auto prepared = enable_key_vault(platform, database, password);
    ASSERT_TRUE(prepared) << prepared.error();
    {
        // The inner block ends this connection's life before the upgrade opens the same file.
        auto db = open_with_database_key(database, OpenMode::rekey, *platform.compatibility_key);
        ASSERT_TRUE(db);
        // A view into the key text held by prepared, which lives until the end of the test. The
        // rekey call gets the length explicitly, so it does not depend on a terminating null.
        const auto key = prepared->key_text.view();
        ASSERT_EQ(sqlite3_rekey_v2(db->raw(), "main", key.data(), static_cast<int>(key.size())), SQLITE_OK);
    }
    EXPECT_EQ(upgrade(password, password, password).error(), "Veritabanı güvenliği daha önce yükseltilmiş.");
    EXPECT_EQ(read_key_envelope(database)->database_id, prepared->envelope.database_id);
    // The device key now belongs to the only key that opens the file; removing it as a leftover
    // would lock the program out until a recovery.
    EXPECT_TRUE(store->removed.empty());
    EXPECT_TRUE(opens_through_key_choice());
}

TEST_F(SecurityCommands, ShortRecoveryPasswordIsRefusedByTheWrapping) {
    // Nine characters, one below the minimum of ten.
    const std::string short_password = "kisa9parl";
    // Stored directly, so that the short password passes as the current one and the upgrade gets
    // as far as wrapping the key.
    set_setting("admin_sifre", *hash_admin_password(short_password));
    EXPECT_EQ(upgrade(short_password, short_password, short_password).error(),
              "Kurtarma parolası en az 10 karakter olmalıdır.");
    // The backup already exists when the wrapping refuses, while the envelope and the device key
    // do not: the length is checked after the backup and before either is written.
    EXPECT_EQ(backups("sorvek_2_0_islem_oncesi_").size(), 1u);
    EXPECT_FALSE(fs::exists(key_envelope_path(database)));
    EXPECT_TRUE(store->written.empty());
    EXPECT_TRUE(opens_with_compatibility_key());
}

TEST_F(SecurityCommands, PasswordChangeReWrapsTheEnvelope) {
    upgrade_to_vault();
    const std::string fresh = "Yeni-Parola-2026";
    const auto answer = change(password, fresh, fresh);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value, "Yönetici parolası değiştirildi. Güvenlik için yönetici oturumu kapatıldı.");
    EXPECT_FALSE(session_active());
    EXPECT_EQ(run("create_manual_backup").error(), "Bu işlem için yönetici girişi gereklidir.");
    // Both directions are checked: the new password matches the stored hash and the old one no
    // longer does.
    EXPECT_EQ(verify_admin_password(fresh, setting("admin_sifre")), PasswordVerification::Match);
    EXPECT_EQ(verify_admin_password(password, setting("admin_sifre")), PasswordVerification::Mismatch);

    const auto envelope = read_key_envelope(database);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->recipients.size(), 1u);
    // With the device key gone, only a password recipient in the envelope can bring it back, so
    // the next two recoveries show which password the envelope accepts.
    ASSERT_TRUE(delete_device_key(platform, envelope->database_id));
    EXPECT_EQ(recover_device_key(platform, database, password).error(),
              "Kurtarma parolası yanlış veya güvenlik zarfı bu veritabanına ait değil.");
    ASSERT_TRUE(recover_device_key(platform, database, fresh));
    EXPECT_TRUE(opens_through_key_choice());
}

TEST_F(SecurityCommands, PasswordChangeRefusalsLeaveEnvelopePasswordAndSession) {
    upgrade_to_vault();
    // Whole bytes are kept, so a rewritten envelope that still has one recipient but different
    // contents would be noticed.
    const auto envelope_bytes = test::file_bytes(key_envelope_path(database));
    const auto stored = setting("admin_sifre");
    struct Case {
        const char* current;
        const char* replacement;
        const char* confirmation;
        const char* sentence;
    };
    // In the last row the wrong current password is caught by the envelope, which gives the
    // recovery sentence. Without the vault the same mistake gets the stored password's sentence,
    // as PasswordChangeWithoutTheVault shows.
    const Case cases[] = {
        // The new password is checked before the envelope could get a recipient for it.
        {"Kütüphane-2025!", "kisa", "kisa", "Yönetici parolası en az 10 karakter olmalıdır."},
        {"Kütüphane-2025!", "Yeni-Parola-2026", "Yeni-Parola-2027", "Yönetici parolaları uyuşmuyor."},
        {"Yanlis-parola-1", "Yeni-Parola-2026", "Yeni-Parola-2026", "Kurtarma parolası yanlış veya güvenlik zarfı bu veritabanına ait değil."},
    };
    for (const auto& c : cases) EXPECT_EQ(change(c.current, c.replacement, c.confirmation).error(), c.sentence);
    EXPECT_EQ(test::file_bytes(key_envelope_path(database)), envelope_bytes);
    EXPECT_EQ(setting("admin_sifre"), stored);
    EXPECT_TRUE(session_active());
}

// A crash between the steps of a password change: the envelope got the new password's recipient,
// and the database stored the new password or not yet. The next login keeps only the recipient of
// the password that signed in.
TEST_F(SecurityCommands, LoginAfterAPasswordChangeCutShortKeepsOneRecipient) {
    upgrade_to_vault();
    const std::string fresh = "Yeni-Parola-2026";
    // First cut short before the new password was stored, then after.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(add_recovery_recipient(database, password, fresh));
        if (stored) set_setting("admin_sifre", *hash_admin_password(fresh));
        ASSERT_EQ(read_key_envelope(database)->recipients.size(), 2u);
        const std::string& accepted = stored ? fresh : password;
        const std::string& other = stored ? password : fresh;

        // The other password has a recipient and could unwrap the envelope, but the login goes by
        // the stored hash and refuses it.
        EXPECT_EQ(run("login_admin", Json{{"password", other}}.dump()).error(), "Yönetici parolası yanlış.");
        EXPECT_EQ(read_key_envelope(database)->recipients.size(), 2u);  // a refused password changes nothing
        ASSERT_TRUE(run("login_admin", Json{{"password", accepted}}.dump()).ok);
        const auto envelope = read_key_envelope(database);
        ASSERT_TRUE(envelope);
        ASSERT_EQ(envelope->recipients.size(), 1u);
        // A count of one does not tell whose recipient stayed, so both passwords are tried.
        EXPECT_TRUE(unwrap_database_key(*envelope, accepted));
        EXPECT_FALSE(unwrap_database_key(*envelope, other));
        EXPECT_TRUE(opens_through_key_choice());
    }
}

TEST_F(SecurityCommands, PasswordChangeWithoutTheVault) {
    EXPECT_EQ(change("Yanlis-parola-1", "Yeni-Parola-2026", "Yeni-Parola-2026").error(), "Mevcut yönetici parolası yanlış.");
    // The same password again is hashed anew with a new salt.
    const auto before = setting("admin_sifre");
    ASSERT_TRUE(change(password, password, password).ok);
    EXPECT_NE(setting("admin_sifre"), before);
    EXPECT_EQ(verify_admin_password(password, setting("admin_sifre")), PasswordVerification::Match);
    EXPECT_FALSE(fs::exists(key_envelope_path(database)));

    // The successful change above closed the session; without a new one the session sentence would
    // answer instead.
    start_session();
    // A missing password row gets the same sentence as a wrong password here, whereas the upgrade
    // has a sentence of its own for it.
    execute("DELETE FROM SistemAyarlari WHERE ayar_adi = 'admin_sifre'");
    EXPECT_EQ(change(password, "Yeni-Parola-2026", "Yeni-Parola-2026").error(), "Mevcut yönetici parolası yanlış.");
}

}  // namespace
}  // namespace sorvek
