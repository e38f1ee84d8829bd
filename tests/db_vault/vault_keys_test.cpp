// Opening real encrypted databases with the keys of the vault and the real Secret Service.
#include <gtest/gtest.h>

#include "db/key_vault.h"
#include "db/vault_keys.h"
#include "support/test_database.h"
#include "vault_fixture.h"

namespace sorvek::testing {
namespace {

// Databases are encrypted either with the vault's key text or with a random compatibility key,
// then opened through the keys that vault_database_keys picks for the platform. The tests watch
// two results: whether the open succeeds, and what state the envelope beside the database is in
// afterwards. Device keys go to the desktop's store, outside the temporary folder, so teardown has
// to remove them itself.
constexpr const char* kPassword = "Kütüphane-2024";

class VaultKeys : public RealVault {
protected:
    void SetUp() override {
        RealVault::SetUp();
        // The fixture keeps its own value, so a test can reset the platform's key and put it back
        // later.
        platform.compatibility_key = compatibility;
    }
    void TearDown() override {
        // The envelope is the source of the id, so it is read before the base class deletes the
        // folder. Without a readable envelope there is nothing to look up, and a failed delete,
        // such as for a key a test already removed, is ignored.
        if (const auto envelope = read_key_envelope(database)) (void)delete_device_key(platform, envelope->database_id);
        RealVault::TearDown();
    }
    // A library database protected by the vault, encrypted with its key text, envelope "prepared".
    VaultRecord vault_database() {
        // Enabling comes first because its record holds the key text the database is then
        // encrypted with. EXPECT is used since GoogleTest's ASSERT works only in functions
        // returning void; on failure the caller gets an empty record.
        auto record = enable_key_vault(platform, database, kPassword);
        EXPECT_TRUE(record) << record.error();
        if (!record) return {};
        EXPECT_TRUE(test::create_library_database(database, record->key_text.view()));
        return std::move(*record);
    }
    std::string compatibility = test::random_key();
};

TEST_F(VaultKeys, FirstDeviceKeyOpenActivatesAPreparedEnvelope) {
    const VaultRecord record = vault_database();
    const auto db = open_database_read_only(database, vault_database_keys(platform));
    ASSERT_TRUE(db) << db.error();
    const auto envelope = read_key_envelope(database);
    ASSERT_TRUE(envelope);
    // Only the state differs from the original record, so the comparison also proves that
    // activation kept the id and the other compared fields.
    RecoveryEnvelope expected = record.envelope;
    expected.state = EnvelopeState::active;
    EXPECT_EQ(*envelope, expected);
    EXPECT_EQ(security_mode_of(database), kSecurityModeVault);
}

TEST_F(VaultKeys, MissingDeviceKeyBlocksTheOpenUntilRecovered) {
    const VaultRecord record = vault_database();
    ASSERT_TRUE(open_database_read_write(database, vault_database_keys(platform)));  // now "active"
    // Only the store entry goes; the database and its active envelope stay. The compatibility key
    // is still on the platform, yet the open must answer with the missing device key.
    ASSERT_TRUE(delete_device_key(platform, record.envelope.database_id));

    const auto blocked = open_database_read_only(database, vault_database_keys(platform));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), kMissingDeviceKey);

    ASSERT_TRUE(recover_device_key(platform, database, kPassword));
    const auto reopened = open_database_read_write(database, vault_database_keys(platform));
    EXPECT_TRUE(reopened) << reopened.error();
}

TEST_F(VaultKeys, PreparedDatabaseStillOnTheCompatibilityKeyStaysPrepared) {
    auto record = enable_key_vault(platform, database, kPassword);
    ASSERT_TRUE(record) << record.error();
    // An envelope exists, but the database is still encrypted with the old key, so opening it must
    // not count as proof that the device key works.
    ASSERT_TRUE(test::create_library_database(database, compatibility));
    // Kept as raw text, so even a rewrite with the same meaning would show up.
    const std::string before = file_text(key_envelope_path(database));
    const auto db = open_database_read_only(database, vault_database_keys(platform));
    ASSERT_TRUE(db) << db.error();
    EXPECT_EQ(file_text(key_envelope_path(database)), before);
    EXPECT_EQ(security_mode_of(database), kSecurityModeCompatibility);
}

TEST_F(VaultKeys, DatabaseWithoutEnvelopeNeedsTheInstallationKey) {
    ASSERT_TRUE(test::create_library_database(database, compatibility));
    EXPECT_TRUE(open_database_read_only(database, vault_database_keys(platform)));

    // With no envelope and no compatibility key, there is no key left to try.
    platform.compatibility_key.reset();
    const auto without = open_database_read_only(database, vault_database_keys(platform));
    ASSERT_FALSE(without);
    EXPECT_EQ(without.error(), "Veritabanı anahtarı oluşturulamadı.");

    // A damaged envelope stops the open although the compatibility key would fit.
    platform.compatibility_key = compatibility;
    put_file(key_envelope_path(database), "{ bozuk");
    const auto damaged = open_database_read_only(database, vault_database_keys(platform));
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error(), "Veritabanı güvenlik zarfı geçersiz.");
}

}  // namespace
}  // namespace sorvek::testing
