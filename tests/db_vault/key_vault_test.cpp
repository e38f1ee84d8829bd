// The key vault against the real Secret Service of scripts/with-keyring.sh.
#include <gtest/gtest.h>


#include "db/key_encoding.h"
#include "db/key_vault.h"
#include "vault_fixture.h"

namespace sorvek::testing {
namespace {

constexpr const char* kPassword = "Kütüphane-2024";
constexpr const char* kOtherPassword = "başka-parola-99";
// One sentence covers a wrong password, altered ciphertext, a foreign identifier and a list
// without a usable recipient, so a caller cannot tell these apart.
constexpr const char* kWrongOrForeign = "Kurtarma parolası yanlış veya güvenlik zarfı bu veritabanına ait değil.";

// The device keys go to a credential store outside the test's temporary folder, so deleting the
// folder does not remove them. The fixture notes the identifier of each vault made through
// enable() and deletes its key at the end. A test that calls enable_key_vault directly gets no
// such cleanup and has to expect a failure or remove the key itself.
class KeyVault : public RealVault {
protected:
    // Returns a value, so it cannot use ASSERT. On failure it records a test failure and returns
    // an empty record. The identifier is copied to ids_ before the record is moved out.
    VaultRecord enable(const fs::path& path, const char* password = kPassword) {
        auto record = enable_key_vault(platform, path, password);
        EXPECT_TRUE(record) << record.error();
        if (record) ids_.push_back(record->envelope.database_id);
        if (!record) return {};
        return std::move(*record);
    }
    // The deletions use platform, so they run before the base class tears down. A key that the
    // test has already deleted is no problem, since deleting a missing one succeeds.
    void TearDown() override {
        for (const auto& id : ids_) (void)delete_device_key(platform, id);
        RealVault::TearDown();
    }
    std::vector<std::string> ids_;
};

TEST_F(KeyVault, EnableMakesKeyMaterialEnvelopeAndDeviceKey) {
    const VaultRecord record = enable(database);
    const RecoveryEnvelope& envelope = record.envelope;
    EXPECT_EQ(envelope.database_id.size(), 32u);
    EXPECT_EQ(envelope.database_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A new vault starts as prepared and does not count as active until its envelope is written
    // again with the active state, as PasswordChange does in SetUp.
    EXPECT_EQ(envelope.state, EnvelopeState::prepared);
    ASSERT_EQ(envelope.recipients.size(), 1u);
    EXPECT_EQ(envelope.recipients[0].salt.size(), 24u);
    EXPECT_EQ(envelope.recipients[0].nonce.size(), 16u);
    EXPECT_EQ(envelope.recipients[0].ciphertext.size(), 124u);
    EXPECT_EQ(record.key_text.view().size(), 44u);
    const auto key_bytes = base64_decode(record.key_text.view());
    ASSERT_TRUE(key_bytes);
    // The key is 32 random-looking bytes kept as text: Base64 turns 32 bytes into 11 groups of
    // four, which gives the 44 characters above.
    EXPECT_EQ(key_bytes->size(), 32u);

    EXPECT_EQ(*read_key_envelope(database), envelope);
    EXPECT_EQ(file_mode(key_envelope_path(database)), 0600u);

    // The store holds the key text as 88 bytes of UTF-16LE under the database_id.
    const auto stored = platform.secrets->read(envelope.database_id);
    ASSERT_TRUE(stored);
    // 44 characters at two bytes each make 88 bytes. read_device_key turns them back into the same
    // text.
    EXPECT_EQ(stored->size(), 88u);
    const auto device_key = read_device_key(platform, database);
    ASSERT_TRUE(device_key) << device_key.error();
    EXPECT_EQ(device_key->view(), record.key_text.view());

    // The recovery password opens the one recipient.
    const auto unwrapped = unwrap_database_key(envelope, kPassword);
    ASSERT_TRUE(unwrapped) << unwrapped.error();
    EXPECT_EQ(unwrapped->view(), record.key_text.view());
    EXPECT_EQ(error_of(unwrap_database_key(envelope, "Kütüphane-2025")), kWrongOrForeign);
}

// Enabling again would replace the envelope that wraps the existing key. The refusal therefore
// comes with both the file and the stored device key unchanged, and it applies even though the
// first envelope is still prepared.
TEST_F(KeyVault, EnableIsRefusedBesideAnyEnvelopeFile) {
    const VaultRecord first = enable(database);
    const std::string before = file_text(key_envelope_path(database));
    const auto again = enable_key_vault(platform, database, kPassword);
    ASSERT_FALSE(again);
    EXPECT_EQ(error_of(again), "Bu veritabanında güvenli anahtar kasası zaten etkinleştirilmiş.");
    EXPECT_EQ(file_text(key_envelope_path(database)), before);
    EXPECT_EQ(read_device_key(platform, database)->view(), first.key_text.view());
}

TEST_F(KeyVault, RecoveryPasswordLengthCountsCharacters) {
    // Nine characters are one short of the minimum of ten, and the refusal leaves no envelope
    // file.
    const auto short_one = enable_key_vault(platform, database, "123456789");
    ASSERT_FALSE(short_one);
    EXPECT_EQ(error_of(short_one), "Kurtarma parolası en az 10 karakter olmalıdır.");
    EXPECT_FALSE(fs::exists(key_envelope_path(database)));

    // Ten letters of two UTF-8 bytes each.
    const VaultRecord record = enable(database, "ğüşöçıĞÜŞÖ");
    EXPECT_TRUE(unwrap_database_key(record.envelope, "ğüşöçıĞÜŞÖ"));
}

// The device key is stored before the envelope is written, so a failed write must take it out
// again. The identifier is made inside enable_key_vault and is not returned on failure; the
// recording store is how the test learns which account to look for.
TEST_F(KeyVault, FailedEnvelopeWriteTakesTheDeviceKeyBack) {
    fs::create_directories(key_envelope_path(database).string() + ".tmp/inside");
    // A store that remembers the accounts written, over the real one.
    struct Recording : SecretStore {
        std::shared_ptr<SecretStore> real;
        std::vector<std::string> accounts;
        // The account is noted before the call is passed on, so an attempt that the real store
        // refuses is recorded as well.
        SecretResult<void> write(std::string_view a, std::span<const std::uint8_t> s) override {
            accounts.emplace_back(a);
            return real->write(a, s);
        }
        SecretResult<SecretBytes> read(std::string_view a) override { return real->read(a); }
        SecretResult<void> remove(std::string_view a) override { return real->remove(a); }
    };
    auto recording = std::make_shared<Recording>();
    // real must be set before platform.secrets is replaced. In the other order the recorder would
    // point to itself, and each call would recurse without end.
    recording->real = platform.secrets;
    platform.secrets = recording;

    const auto record = enable_key_vault(platform, database, kPassword);
    ASSERT_FALSE(record);
    EXPECT_EQ(error_of(record), "Veritabanı güvenlik zarfı diske yazılamadı.");
    EXPECT_FALSE(fs::exists(key_envelope_path(database)));
    // Exactly one account was written, which also guards the index below. The check then asks the
    // real store directly, past the recorder.
    ASSERT_EQ(recording->accounts.size(), 1u);
    EXPECT_EQ(error_of(recording->real->read(recording->accounts[0])), SecretError::not_found);
}

// Builds an active envelope in memory without writing a file; unwrap_database_key works from the
// value alone.
RecoveryEnvelope envelope_with(std::string id, std::vector<WrappedDatabaseKey> recipients) {
    return {1, std::move(id), EnvelopeState::active, std::move(recipients)};
}

// A recipient that cannot be used or does not open with the password is passed over and the next
// one is tried. The call fails once the list is used up.
TEST_F(KeyVault, UnwrapTriesRecipientsInOrderAndSkipsUnusableOnes) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    const std::string key = "S2V5IHRleHQgb2YgdGhpcyBkYXRhYmFzZSAxMjM0NTY=";
    // Both recipients are wrapped under the same identifier but hold different texts, so the
    // result shows which of them was opened.
    const auto other = wrap_database_key(id, "other key", kOtherPassword);
    const auto mine = wrap_database_key(id, key, kPassword);
    ASSERT_TRUE(other && mine);

    // Each copy of the good recipient has one field spoiled. The password would fit all of them,
    // so a refusal can come from that field alone.
    WrappedDatabaseKey long_nonce = *mine;
    long_nonce.nonce = base64_encode(std::vector<std::uint8_t>(16, 7));
    WrappedDatabaseKey bad_salt = *mine;
    bad_salt.salt = "not base64!";
    WrappedDatabaseKey short_salt = *mine;
    short_salt.salt = "AAAA";  // three bytes: the key derivation refuses it
    WrappedDatabaseKey tampered = *mine;
    // Swaps one character in the middle for another letter of the Base64 alphabet. The text still
    // decodes, but to other bytes, so the failure comes from opening the ciphertext and not from
    // decoding it.
    tampered.ciphertext[10] = tampered.ciphertext[10] == 'A' ? 'B' : 'A';

    const auto through_second = unwrap_database_key(envelope_with(id, {*other, *mine}), kPassword);
    ASSERT_TRUE(through_second) << through_second.error();
    EXPECT_EQ(through_second->view(), key);
    EXPECT_EQ(unwrap_database_key(envelope_with(id, {*other, *mine}), kOtherPassword)->view(), "other key");

    // The good recipient stands last, behind three unusable ones, so each of them has to be
    // skipped without ending the search.
    const auto after_skips = unwrap_database_key(envelope_with(id, {long_nonce, bad_salt, short_salt, *mine}), kPassword);
    ASSERT_TRUE(after_skips) << after_skips.error();
    EXPECT_EQ(after_skips->view(), key);

    EXPECT_EQ(error_of(unwrap_database_key(envelope_with(id, {tampered}), kPassword)), kWrongOrForeign);
    EXPECT_EQ(error_of(unwrap_database_key(envelope_with(id, {long_nonce, bad_salt}), kPassword)), kWrongOrForeign);
}

// Both vaults use the same password, so the password cannot be the reason for the refusal. What
// differs is the database_id, which is bound into each wrapped key.
TEST_F(KeyVault, RecipientOfAnotherDatabaseNeverOpens) {
    const VaultRecord mine = enable(database);
    const VaultRecord theirs = enable(folder / "other.db");
    RecoveryEnvelope mixed = mine.envelope;
    mixed.recipients = theirs.envelope.recipients;
    EXPECT_EQ(error_of(unwrap_database_key(mixed, kPassword)), kWrongOrForeign);
    // Changing the identifier in the file breaks the binding the same way.
    RecoveryEnvelope renamed = mine.envelope;
    renamed.database_id = theirs.envelope.database_id;
    EXPECT_EQ(error_of(unwrap_database_key(renamed, kPassword)), kWrongOrForeign);
}

// Here the first recipient does open with the password, but its content is not text. That ends the
// search with its own sentence, although the second recipient would have given a valid key. Only
// recipients that fail to open are skipped.
TEST_F(KeyVault, UnwrappedTextThatIsNotUtf8IsRefusedAtOnce) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    const auto broken = wrap_database_key(id, "\xff\xfe", kPassword);
    const auto good = wrap_database_key(id, "good", kPassword);
    ASSERT_TRUE(broken && good);
    EXPECT_EQ(error_of(unwrap_database_key(envelope_with(id, {*broken, *good}), kPassword)),
              "Kurtarılan veritabanı anahtarı geçersiz.");
}

TEST_F(KeyVault, MissingDeviceKeyIsRestoredWithTheRecoveryPassword) {
    const VaultRecord record = enable(database);
    ASSERT_TRUE(delete_device_key(platform, record.envelope.database_id));
    EXPECT_EQ(error_of(read_device_key(platform, database)), kMissingDeviceKey);
    // The message must tell the user the way out, which is to restore access with the recovery
    // password.
    EXPECT_NE(std::string(kMissingDeviceKey).find("Kurtarma parolasıyla erişimi geri yükleyin"), std::string::npos);

    EXPECT_EQ(error_of(recover_device_key(platform, database, "yanlış-parola-1")), kWrongOrForeign);
    // The failed recovery must not have stored anything, so the key is still reported as missing.
    EXPECT_EQ(error_of(read_device_key(platform, database)), kMissingDeviceKey);

    const std::string envelope_before = file_text(key_envelope_path(database));
    ASSERT_TRUE(recover_device_key(platform, database, kPassword));
    // Recovery unwraps the key from the envelope and stores it again under the same identifier.
    // The key text is the old one, and the envelope itself is not rewritten.
    EXPECT_EQ(read_device_key(platform, database)->view(), record.key_text.view());
    EXPECT_EQ(file_text(key_envelope_path(database)), envelope_before);
}

// The identifier under which the device key is stored comes from the envelope, so both calls fail
// with the envelope's own sentence before a key can be looked up.
TEST_F(KeyVault, DeviceKeyReadNeedsAReadableEnvelope) {
    EXPECT_EQ(error_of(read_device_key(platform, database)), "Veritabanı güvenlik zarfı okunamadı.");
    put_file(key_envelope_path(database), "{");
    EXPECT_EQ(error_of(read_device_key(platform, database)), "Veritabanı güvenlik zarfı geçersiz.");
    EXPECT_EQ(error_of(recover_device_key(platform, database, kPassword)), "Veritabanı güvenlik zarfı geçersiz.");
}

TEST_F(KeyVault, StoredSecretThatIsNotUtf16CannotBeRead) {
    const VaultRecord record = enable(database);
    // Three bytes cannot be whole UTF-16 units. The lone surrogate further down has an even length
    // but is 0xD800 without its partner; both give the same sentence as a store that cannot be
    // read.
    const std::vector<std::uint8_t> odd{0x41, 0x00, 0x42};
    ASSERT_TRUE(platform.secrets->write(record.envelope.database_id, odd));
    EXPECT_EQ(error_of(read_device_key(platform, database)), "Sistem anahtar kasası okunamadı.");
    const std::vector<std::uint8_t> lone_surrogate{0x00, 0xd8};
    ASSERT_TRUE(platform.secrets->write(record.envelope.database_id, lone_surrogate));
    EXPECT_EQ(error_of(read_device_key(platform, database)), "Sistem anahtar kasası okunamadı.");
}

TEST_F(KeyVault, DeletingAMissingDeviceKeySucceeds) {
    EXPECT_TRUE(delete_device_key(platform, "ffffffffffffffffffffffffffffffff"));
}

// Goes through the states in order: no envelope, prepared, active, and a file that is not JSON.
// Just the third counts as active. A damaged envelope gives false, not an error, so a caller that
// needs the reason has to read the envelope itself.
TEST_F(KeyVault, ActiveOnlyForAReadableActiveEnvelope) {
    EXPECT_FALSE(is_key_vault_active(database));
    EXPECT_EQ(security_mode_of(database), kSecurityModeCompatibility);
    VaultRecord record = enable(database);
    EXPECT_FALSE(is_key_vault_active(database));
    // Activation is a plain rewrite of the envelope with another state; the device key and the
    // recipients stay as they are.
    record.envelope.state = EnvelopeState::active;
    ASSERT_TRUE(write_key_envelope(database, record.envelope));
    EXPECT_TRUE(is_key_vault_active(database));
    EXPECT_EQ(security_mode_of(database), "Sistem anahtar kasası");
    put_file(key_envelope_path(database), "not json");
    EXPECT_FALSE(is_key_vault_active(database));
}

// Starts each test with an active vault. The base SetUp runs first because enable() needs the
// platform, and record keeps the original key text for comparison.
class PasswordChange : public KeyVault {
protected:
    void SetUp() override {
        KeyVault::SetUp();
        record = enable(database);
        record.envelope.state = EnvelopeState::active;
        ASSERT_TRUE(write_key_envelope(database, record.envelope));
    }
    VaultRecord record;
};

// A password change takes two steps. The first adds a recipient for the new password, the second
// drops all but the last one. The database key stays the same throughout, so the device key
// remains valid and the database does not need a new key.
TEST_F(PasswordChange, LeavesOneRecipientForTheNewPasswordOnly) {
    ASSERT_TRUE(add_recovery_recipient(database, kPassword, kOtherPassword));
    ASSERT_TRUE(keep_last_recovery_recipient(database));
    const auto envelope = read_key_envelope(database);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->recipients.size(), 1u);
    EXPECT_EQ(envelope->database_id, record.envelope.database_id);
    EXPECT_EQ(envelope->state, EnvelopeState::active);
    EXPECT_EQ(unwrap_database_key(*envelope, kOtherPassword)->view(), record.key_text.view());
    EXPECT_EQ(error_of(unwrap_database_key(*envelope, kPassword)), kWrongOrForeign);
    EXPECT_EQ(read_device_key(platform, database)->view(), record.key_text.view());
}

// The new password is checked as well as the current one, and either refusal comes before the
// envelope is written.
TEST_F(PasswordChange, WrongCurrentOrShortNewPasswordChangesNothing) {
    const std::string before = file_text(key_envelope_path(database));
    EXPECT_EQ(error_of(add_recovery_recipient(database, "yanlış-parola-1", kOtherPassword)), kWrongOrForeign);
    EXPECT_EQ(error_of(add_recovery_recipient(database, kPassword, "kısa")), "Kurtarma parolası en az 10 karakter olmalıdır.");
    EXPECT_EQ(file_text(key_envelope_path(database)), before);
}

TEST_F(PasswordChange, FailedFinalRewriteKeepsBothPasswordsWorking) {
    ASSERT_TRUE(add_recovery_recipient(database, kPassword, kOtherPassword));
    // Blocks the name that the old envelope is moved to. This has to come after
    // add_recovery_recipient, which rewrites the envelope too and would otherwise fail first.
    fs::create_directories(key_envelope_path(database).string() + ".bak/inside");
    EXPECT_EQ(error_of(keep_last_recovery_recipient(database)), "Eski veritabanı güvenlik zarfı değiştirilemedi.");
    const auto envelope = read_key_envelope(database);
    ASSERT_TRUE(envelope);
    ASSERT_EQ(envelope->recipients.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Puts each recipient into an envelope of its own, so that one cannot stand in for the
        // other. The old password belongs to index 0 and the new one to index 1, since a new
        // recipient is added at the end; keep_last_recovery_recipient relies on that order.
        const auto key = unwrap_database_key({1, envelope->database_id, envelope->state, {envelope->recipients[i]}},
                                             i == 0 ? kPassword : kOtherPassword);
        ASSERT_TRUE(key) << key.error();
        EXPECT_EQ(key->view(), record.key_text.view());
    }
}

TEST_F(KeyVault, BackupGetsAByteCopyOfTheEnvelopeWhenThereIsOne) {
    const fs::path backup = folder / "yedekler" / "sorvek_2_0_islem_oncesi_20240102_030405_006.db";
    fs::create_directories(backup.parent_path());
    // A database without an envelope is no error: the call succeeds and creates nothing beside the
    // backup.
    ASSERT_TRUE(copy_key_envelope_for_backup(database, backup));
    EXPECT_FALSE(fs::exists(key_envelope_path(backup)));

    enable(database);
    put_file(key_envelope_path(backup), "an older copy that is longer than the envelope itself ..........................."
                                        "..................................................................................."
                                        "...................................................................................");
    // Unlike copy_verified_backup, which refuses an occupied name for the database, this call
    // replaces an envelope that is already there. No byte of the earlier text may remain.
    ASSERT_TRUE(copy_key_envelope_for_backup(database, backup));
    EXPECT_EQ(file_text(key_envelope_path(backup)), file_text(key_envelope_path(database)));
    EXPECT_EQ(file_mode(key_envelope_path(backup)), 0600u);

    // The parent folder does not exist, and the copy reports a failure instead of creating it.
    const fs::path unreachable = folder / "missing-folder" / "x.backup";
    EXPECT_EQ(error_of(copy_key_envelope_for_backup(database, unreachable)),
              "Güvenlik yedeğinin kurtarma zarfı kopyalanamadı.");
}

TEST_F(KeyVault, RollBackAndCleanUpRemoveEnvelopeAndDeviceKey) {
    const VaultRecord rolled = enable(database);
    // With the file gone, the rollback can still find the device key, because it is given the
    // envelope as a value.
    fs::remove(key_envelope_path(database));  // already deleted by hand
    roll_back_key_vault(platform, database, rolled.envelope);
    EXPECT_EQ(error_of(platform.secrets->read(rolled.envelope.database_id)), SecretError::not_found);

    const fs::path creating = folder / "sorvek.db.creating";
    const VaultRecord stale = enable(creating);
    // This call gets just the path, so the identifier of the device key has to come from the
    // envelope before that file is deleted.
    delete_key_envelope(platform, creating);
    EXPECT_FALSE(fs::exists(key_envelope_path(creating)));
    EXPECT_EQ(error_of(platform.secrets->read(stale.envelope.database_id)), SecretError::not_found);
    delete_key_envelope(platform, creating);  // nothing left: no complaint
}

// The platform here has no credential store set, so the compatibility key comes from the supplied
// text alone. A missing value and text that is not UTF-8 give the same sentence; in "\xc3(" the
// lead byte is followed by a character that cannot continue it.
TEST(CompatibilityKey, OnlyUsableTextIsAKey) {
    Platform platform;
    for (const std::optional<std::string>& supplied :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("\xc3(")}) {
        platform.compatibility_key = supplied;
        EXPECT_EQ(error_of(obtain_compatibility_key(platform)), "Veritabanı anahtarı oluşturulamadı.");
    }
    platform.compatibility_key = "kurulumun-anahtarı";
    // Usable text is handed back unchanged, letters outside ASCII included.
    EXPECT_EQ(obtain_compatibility_key(platform)->view(), "kurulumun-anahtarı");
}

}  // namespace
}  // namespace sorvek::testing
