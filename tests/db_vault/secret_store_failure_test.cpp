// Failure sentences of the device-key operations, with failures injected into an in-memory store,
// and the real Secret Service store when no session bus can be reached.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "db/key_vault.h"
#include "vault_fixture.h"

// The device-key functions run against a store whose write, read and remove failures are switched
// on from the test, and the sentence they return is compared with the expected Turkish text.
// Fixture and platform share one store object, so an error set on `store` is what the functions
// meet through `platform`. The last test leaves the fixture aside: it starts this executable again
// with a changed environment and takes the result from the child's exit code.
extern char** environ;

namespace sorvek::testing {
namespace {

constexpr const char* kUnreachable = "Sistem anahtar kasasına erişilemedi.";
constexpr const char* kId = "0123456789abcdef0123456789abcdef";

class InjectedFailures : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        platform.secrets = store;
    }
    // Shared with platform.secrets, so an error slot set here takes effect without touching the
    // platform again.
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    Platform platform;
};

TEST_F(InjectedFailures, EachOperationAnswersItsSentence) {
    // read_device_key learns the database_id from the envelope.
    ASSERT_TRUE(write_key_envelope(database, {1, kId, EnvelopeState::active, {{"AA==", "AA==", "AA=="}}}));
    struct Case {
        // Pointer to member naming the slot a row fills, which lets one loop drive the write, read
        // and remove failures.
        std::optional<SecretError> MemorySecretStore::*slot;
        SecretError error;
        // An unexpected success gives an empty optional, which never equals a sentence, so it
        // fails the comparison too.
        std::function<std::optional<std::string>()> run;
        std::string sentence;
    };
    auto store_key = [&] { return error_of(store_device_key(platform, kId, "key")); };
    auto read_key = [&] { return error_of(read_device_key(platform, database)); };
    auto delete_key = [&] { return error_of(delete_device_key(platform, kId)); };
    const Case cases[] = {
        {&MemorySecretStore::write_error, SecretError::unreachable, store_key, kUnreachable},
        {&MemorySecretStore::write_error, SecretError::failed, store_key,
         "Veritabanı anahtarı sistem anahtar kasasına kaydedilemedi."},
        {&MemorySecretStore::read_error, SecretError::unreachable, read_key, kUnreachable},
        {&MemorySecretStore::read_error, SecretError::failed, read_key, "Sistem anahtar kasası okunamadı."},
        {&MemorySecretStore::read_error, SecretError::not_found, read_key, std::string(kMissingDeviceKey)},
        {&MemorySecretStore::remove_error, SecretError::unreachable, delete_key, kUnreachable},
        {&MemorySecretStore::remove_error, SecretError::failed, delete_key, "Sistem anahtar kasası temizlenemedi."},
    };
    for (const Case& c : cases) {
        (*store).*c.slot = c.error;
        // EXPECT rather than ASSERT, so a mismatch still reaches the line that empties the slot
        // and the remaining rows run without a leftover error.
        EXPECT_EQ(c.run(), c.sentence);
        (*store).*c.slot = std::nullopt;
    }
}

TEST_F(InjectedFailures, NoStoreAtAllCannotBeAddressed) {
    platform.secrets = nullptr;
    EXPECT_EQ(error_of(store_device_key(platform, kId, "key")), kUnreachable);
    EXPECT_EQ(error_of(delete_device_key(platform, kId)), kUnreachable);
    EXPECT_EQ(error_of(enable_key_vault(platform, database, "Kütüphane-2024")), kUnreachable);
    // The refusal must leave nothing behind: no envelope may be on disk when there was no store to
    // take the key.
    EXPECT_FALSE(fs::exists(key_envelope_path(database)));
}

TEST_F(InjectedFailures, EnableWritesNoEnvelopeWhenTheKeyCannotBeStored) {
    store->write_error = SecretError::failed;
    EXPECT_EQ(error_of(enable_key_vault(platform, database, "Kütüphane-2024")),
              "Veritabanı anahtarı sistem anahtar kasasına kaydedilemedi.");
    EXPECT_FALSE(fs::exists(key_envelope_path(database)));
}

TEST_F(InjectedFailures, RecoveryAnswersTheStoreFailure) {
    store->write_error = SecretError::unreachable;
    // Recovery needs an envelope, and enabling writes one only when the key can be stored. The
    // lambda therefore lifts the failure for that one call and puts it back before recovery runs.
    const auto record = [&] {
        store->write_error.reset();
        auto made = enable_key_vault(platform, database, "Kütüphane-2024");
        store->write_error = SecretError::unreachable;
        return made;
    }();
    ASSERT_TRUE(record);
    EXPECT_EQ(error_of(recover_device_key(platform, database, "Kütüphane-2024")), kUnreachable);
}

// libsecret keeps one connection per process, so the unreachable bus is tried in a child process
// of this same test program, started with a session bus address that leads nowhere.
TEST(SecretServiceStore, UnreachableBusIsReportedAsSuch) {
    // Child branch: the marker variable is set only for the spawned process, and the return keeps
    // it from spawning a further child.
    if (std::getenv("SORVEK_VAULT_CHILD") != nullptr) {
        const auto store = make_secret_service_store();
        const std::vector<std::uint8_t> secret{0x41, 0x00};
        EXPECT_EQ(error_of(store->write(kId, secret)), SecretError::unreachable);
        EXPECT_EQ(error_of(store->read(kId)), SecretError::unreachable);
        EXPECT_EQ(error_of(store->remove(kId)), SecretError::unreachable);
        return;
    }
    std::vector<std::string> variables{"SORVEK_VAULT_CHILD=1", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The inherited bus address is dropped so that the dead one is the only entry of that
        // name. GTEST_ variables are dropped because GoogleTest reads its options from them;
        // sharding, for example, could make the child skip this test.
        if (!text.starts_with("DBUS_SESSION_BUS_ADDRESS=") && !text.starts_with("GTEST_")) variables.emplace_back(text);
    }
    std::vector<char*> envp;
    // These pointers lead into the strings' own buffers, so `variables` must be complete before
    // this loop; a later emplace_back could move them.
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe").string();
    // Must match the suite and test name above, or the child selects no test.
    std::string filter = "--gtest_filter=SecretServiceStore.UnreachableBusIsReportedAsSuch";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code below has a meaning only if the child ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace sorvek::testing
