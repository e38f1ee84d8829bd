/*
 * Checks that creating a database either finishes completely or leaves the existing files alone. A
 * successful run clears what an interrupted one left behind and ends with an active key envelope
 * beside the database and a device key in the credential store. The fixture prepares the data
 * folder in a temporary root, and create() then works on the database path inside it. The
 * remaining tests cover refusals: an occupied name, a path without a folder and a credential store
 * that fails.
 */
#include "db/new_database.h"

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "auth/password_hash.h"
#include "db/discovery.h"
#include "db/key_envelope.h"
#include "db/key_vault.h"
#include "platform/secret_store.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "Kütüphane-2026";

class NewDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { database = ensure_default_data_folder(platform).value(); }

    Status create() { return create_new_database(platform, database, "$argon2id$test", kPassword); }
    // Device keys are filed under the envelope's database_id, so a test needs the envelope to look
    // one up.
    bool device_key_stored(const std::string& id) { return platform.secrets->read(id).has_value(); }
    fs::path folder() const { return database.parent_path(); }

    // Declaration order matters: platform is built from root.path(), so root has to come first.
    // database stays empty until SetUp fills it.
    test::TempFolder root;
    Platform platform = test::library_platform(root.path(), make_secret_service_store());
    fs::path database;
};

TEST_F(NewDatabaseTest, LeftoversOfAnInterruptedCreationAreRemovedFirst) {
    // An interrupted creation: its file and vault, and an envelope at the final name without a database.
    const fs::path creating = folder() / "sorvek.db.creating";
    auto left = enable_key_vault(platform, creating, kPassword);
    ASSERT_TRUE(left) << left.error();
    test::write_file(creating, "half built");
    // enable_key_vault refuses to run beside an existing envelope, so creation can succeed below
    // only if this one is removed first.
    auto stray = enable_key_vault(platform, database, kPassword);
    ASSERT_TRUE(stray) << stray.error();

    ASSERT_TRUE(create());
    EXPECT_FALSE(fs::exists(creating));
    EXPECT_FALSE(fs::exists(key_envelope_path(creating)));
    EXPECT_FALSE(device_key_stored(left->envelope.database_id));
    EXPECT_FALSE(device_key_stored(stray->envelope.database_id));
    auto envelope = read_key_envelope(database);
    ASSERT_TRUE(envelope);
    // A new identifier shows that the envelope was made afresh and not taken over from either
    // leftover.
    EXPECT_NE(envelope->database_id, left->envelope.database_id);
    EXPECT_NE(envelope->database_id, stray->envelope.database_id);
    // enable_key_vault leaves the envelope prepared, so creation itself has to move it on to
    // active.
    EXPECT_EQ(envelope->state, EnvelopeState::active);
    EXPECT_TRUE(device_key_stored(envelope->database_id));
    EXPECT_TRUE(fs::exists(folder() / "yedekler"));
}

TEST_F(NewDatabaseTest, NothingIsEverWrittenOverAnExistingDatabase) {
    test::write_file(database, "the real library");
    EXPECT_EQ(test::error_of(create()), "Sorvek veritabanı zaten mevcut.");
    std::ifstream in(database);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "the real library");
    EXPECT_FALSE(fs::exists(folder() / "sorvek.db.creating"));

    // A bare file name has an empty parent path, so there is no data folder to work in.
    EXPECT_EQ(test::error_of(create_new_database(platform, "sorvek.db", "$argon2id$test", kPassword)),
              "Sorvek veri klasörü belirlenemedi.");
}

TEST(MoveWithoutReplacingTest, RefusesAnOccupiedName) {
    test::TempFolder folder;
    test::write_file(folder / "new", "new");
    test::write_file(folder / "there", "there");
    // The result is an errno value, with 0 for success. After EEXIST both files keep their names,
    // so the caller still has the source.
    EXPECT_EQ(move_without_replacing(folder / "new", folder / "there"), EEXIST);
    EXPECT_TRUE(fs::exists(folder / "new"));
    std::ifstream in(folder / "there");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "there");

    EXPECT_EQ(move_without_replacing(folder / "new", folder / "free"), 0);
    EXPECT_FALSE(fs::exists(folder / "new"));
    EXPECT_TRUE(fs::exists(folder / "free"));
}

TEST(NewDatabaseFailureTest, AFailingCredentialStoreLeavesNothingBehind) {
    test::TempFolder root;
    auto store = std::make_shared<MemorySecretStore>();
    store->write_error = SecretError::unreachable;
    Platform platform = test::library_platform(root.path(), store);
    const fs::path database = ensure_default_data_folder(platform).value();
    EXPECT_EQ(test::error_of(create_new_database(platform, database, "$argon2id$test", kPassword)),
              "Sistem anahtar kasasına erişilemedi.");
    // Passes for a folder that holds nothing but yedekler; a database, a .creating file or an
    // envelope would each fail here.
    for (const auto& entry : fs::directory_iterator(database.parent_path()))
        EXPECT_EQ(entry.path().filename(), "yedekler");
}

}  // namespace
}  // namespace sorvek
