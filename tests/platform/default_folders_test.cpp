/*
 * Checks how environment variables become the program's folders, and how the production platform
 * is put together from the real environment. The folder cases pass their own lookup function and
 * never touch the process environment. The platform tests set real variables before they build the
 * platform, and one of them also writes to the session's secret store. Variables are unset or put
 * back afterwards, because they are shared by all tests in the process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "db/key_vault.h"
#include "platform/default_folders.h"
#include "platform/launcher.h"
#include "platform/production_platform.h"
#include "platform/secret_store.h"
#include "support/test_database.h"

namespace sorvek::testing {
namespace {

namespace fs = std::filesystem;

// Filled by position, so the order of the expected folders matters: program data, local
// application data, user profile. In the cases below these follow XDG_DATA_HOME, XDG_STATE_HOME
// and HOME.
struct FolderCase {
    const char* name;
    std::map<std::string, std::string> environment;
    DefaultFolders expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the structure.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class DefaultFolderPlaces : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DefaultFolderPlaces, FollowTheEnvironment) {
    const auto& environment = GetParam().environment;
    // Answers nullopt for a variable the case does not list, which keeps "not set" distinct from
    // "set to an empty text".
    const DefaultFolders folders = default_folders_from_environment([&](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    });
    EXPECT_EQ(folders.program_data, GetParam().expected.program_data);
    EXPECT_EQ(folders.local_app_data, GetParam().expected.local_app_data);
    EXPECT_EQ(folders.user_profile, GetParam().expected.user_profile);
}

// An absolute XDG folder replaces the default under HOME, while a relative one such as "veri" is
// passed over. Without HOME a folder that has no XDG variable stays empty. The names become part
// of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultFolderPlaces,
    ::testing::Values(
        FolderCase{"HomeOnly",
                   {{"HOME", "/home/ayse"}},
                   {"/home/ayse/.local/share/Sorvek_Vaduvodoz", "/home/ayse/.local/state/Sorvek_Vaduvodoz",
                    "/home/ayse/Sorvek_Vaduvodoz_Data"}},
        FolderCase{"XdgFoldersSet",
                   {{"HOME", "/home/ayse"}, {"XDG_DATA_HOME", "/veri"}, {"XDG_STATE_HOME", "/durum"}},
                   {"/veri/Sorvek_Vaduvodoz", "/durum/Sorvek_Vaduvodoz", "/home/ayse/Sorvek_Vaduvodoz_Data"}},
        FolderCase{"RelativeXdgFolderIsIgnored",
                   {{"HOME", "/home/ayse"}, {"XDG_DATA_HOME", "veri"}},
                   {"/home/ayse/.local/share/Sorvek_Vaduvodoz", "/home/ayse/.local/state/Sorvek_Vaduvodoz",
                    "/home/ayse/Sorvek_Vaduvodoz_Data"}},
        FolderCase{"NoHomeLeavesOnlyXdgPlaces", {{"XDG_STATE_HOME", "/durum"}}, {"", "/durum/Sorvek_Vaduvodoz", ""}},
        FolderCase{"NothingSet", {}, {"", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProductionPlatform, WiresTheSecretServiceAndTheInstallationKey) {
    ::setenv(kCompatibilityKeyVariable, "kurulum-anahtari", 1);
    const Platform platform = make_production_platform();
    ::unsetenv(kCompatibilityKeyVariable);
    // The variable is already unset here, so the key must have been taken when the platform was
    // made. A platform made now has none.
    EXPECT_EQ(obtain_compatibility_key(platform)->view(), "kurulum-anahtari");
    EXPECT_FALSE(make_production_platform().compatibility_key.has_value());

    // The store is the session's Secret Service (scripts/with-keyring.sh).
    ASSERT_NE(platform.secrets, nullptr);
    // The second byte is zero: reading back two bytes shows that the secret is stored by length
    // and not cut at the first zero.
    const std::vector<std::uint8_t> secret{0x61, 0x00};
    ASSERT_TRUE(platform.secrets->write("ffff0000ffff0000ffff0000ffff0000", secret));
    EXPECT_EQ(platform.secrets->read("ffff0000ffff0000ffff0000ffff0000")->size(), 2u);
    EXPECT_TRUE(platform.secrets->remove("ffff0000ffff0000ffff0000ffff0000"));
    const auto gone = platform.secrets->read("ffff0000ffff0000ffff0000ffff0000");
    ASSERT_FALSE(gone);
    // A removed secret must be told apart from a store that failed, hence the check of the exact
    // error.
    EXPECT_EQ(gone.error(), SecretError::not_found);
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        // The old value is copied into a string, because the pointer from getenv may become
        // invalid once setenv changes the variable.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        // A variable that was absent is unset again; setting it to an empty text would leave it
        // present.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly after someone else had changed it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Not owned: the name must outlive this object, as the string literals used here do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProductionPlatform, TakesFoldersDownloadsAndTheOpenerFromTheEnvironment) {
    test::TempFolder root;
    ScopedVariable home("HOME", (root / "ev").string());
    ScopedVariable data("XDG_DATA_HOME", (root / "veri").string());
    // Points the configuration folder into the temporary root as well, so the tester's own
    // settings cannot decide where Downloads is.
    ScopedVariable config("XDG_CONFIG_HOME", (root / "ayar").string());
    // "true" is the standard command that does nothing and succeeds, so opening the folder starts
    // no real program.
    const Platform platform = make_production_platform("true");
    EXPECT_EQ(platform.folders.program_data, root / "veri" / "Sorvek_Vaduvodoz");
    EXPECT_EQ(platform.folders.user_profile, root / "ev" / "Sorvek_Vaduvodoz_Data");

    // Looked up at each use, never created.
    ASSERT_TRUE(platform.downloads_folder);
    EXPECT_EQ(platform.downloads_folder().error(), "İndirilenler klasörü bulunamadı.");
    fs::create_directories(root / "ev" / "Downloads");
    EXPECT_EQ(platform.downloads_folder().value(), root / "ev" / "Downloads");

    ASSERT_NE(platform.launcher, nullptr);
    EXPECT_TRUE(platform.launcher->open((root / "ev" / "Downloads").string()));
    // An opener that is not installed makes open answer a failure.
    EXPECT_FALSE(make_production_platform("sorvek-olmayan-program").launcher->open("x"));
}

}  // namespace
}  // namespace sorvek::testing
