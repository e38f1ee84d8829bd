/*
 * Opens encrypted library databases and checks which files and keys are accepted, which sentence
 * each refusal carries and how the resulting connection behaves. The ConnectionTest cases start
 * from a new library under a random key, with key callbacks built from that same key. The
 * KeyChoiceTest cases put lambdas in place of those callbacks, so envelope state, device key and
 * compatibility key can be combined freely and activations counted. Refusals are compared as whole
 * sentences, so rewording a message in the open path fails these tests.
 */
#include "db/connection.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMismatch = "Veritabanı anahtarı dosyayla eşleşmiyor.";
// This sentence and kNoCompatibilityKey are returned by the injected callbacks below, so expecting
// them back shows that the open path passes a callback's error on unchanged. kMismatch is not
// injected: it has to come from the open path itself.
constexpr const char* kNoDeviceKey =
    "Bu veritabanının cihaz anahtarı bulunamadı. Kurtarma parolasıyla erişimi geri yükleyin.";
constexpr const char* kNoCompatibilityKey = "Veritabanı anahtarı oluşturulamadı.";
// Compared as one string, so the order of the six tables and the separators between them count as
// well.
constexpr const char* kAllTablesMissing =
    "Veritabanı 1.6 şema sözleşmesiyle eşleşmiyor. Ogrenciler tablosu bulunamadı; Kitaplar tablosu "
    "bulunamadı; Odunc_Islemleri tablosu bulunamadı; Rezervasyonlar tablosu bulunamadı; "
    "SistemAyarlari tablosu bulunamadı; DisiplinKayitlari tablosu bulunamadı.";

class ConnectionTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a library
    // that was not created.
    void SetUp() override { ASSERT_TRUE(test::create_library_database(database, key)); }

    // The order of these members matters: database is built from folder, and keys from key. Being
    // first, folder is also destroyed last.
    test::TempFolder folder;
    fs::path database = folder / "sorvek.db";
    std::string key = test::random_key();
    DatabaseKeys keys = test::compatibility_keys(key);
};

// Reads the first column of the first row. A failed prepare, or a first column without an integer,
// gives -1, which none of the callers expects.
std::int64_t single_integer(sql::Database& db, const char* query) {
    auto st = db.prepare(query);
    EXPECT_TRUE(st && st->step().value_or(false));
    return st ? st->int64(0).value_or(-1) : -1;
}

TEST_F(ConnectionTest, BothModesOpenWithForeignKeysOn) {
    for (bool read_write : {false, true}) {
        auto db = read_write ? open_database_read_write(database, keys) : open_database_read_only(database, keys);
        ASSERT_TRUE(db) << db.error();
        EXPECT_EQ(single_integer(*db, "PRAGMA foreign_keys"), 1);
        // 22 is the number of settings rows a newly created library holds; adding or removing a
        // default setting changes it.
        EXPECT_EQ(single_integer(*db, "SELECT COUNT(*) FROM SistemAyarlari"), 22);
    }
}

TEST_F(ConnectionTest, TheFileOnDiskIsEncrypted) {
    std::ifstream in(database, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    // The explicit length keeps the final NUL, the 16th byte of SQLite's header. Without it the
    // string would stop at 15 characters, could not equal the 16-byte head, and the check would
    // pass even for a plaintext file.
    EXPECT_NE(head, std::string("SQLite format 3\0", 16));
    // Without a key SQLite cannot read it at all.
    auto plain = sql::Database::open(database.string(), SQLITE_OPEN_READONLY);
    // Opening succeeds even here because SQLite does not read the header until a statement needs
    // it; the query is what forces the read.
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->exec("SELECT COUNT(*) FROM sqlite_master;"));
}

TEST_F(ConnectionTest, WrongKeyAndForeignFilesAreRefusedAtTheProof) {
    test::write_file(folder / "noise.db", std::string(4096, '\x5a'));
    test::write_file(folder / "text.db", "okul_no;ad;soyad\n1;Ali;Veli\n");
    // No key fits the noise and text files, so all three must end in the same sentence: the
    // message does not tell a wrong key from a file that is no database.
    const fs::path files[] = {database, folder / "noise.db", folder / "text.db"};
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        auto wrong = test::compatibility_keys(test::random_key());
        auto ro = open_database_read_only(file, wrong);
        ASSERT_FALSE(ro);
        EXPECT_EQ(ro.error(), kMismatch);
        auto rw = open_database_read_write(file, wrong);
        ASSERT_FALSE(rw);
        EXPECT_EQ(rw.error(), kMismatch);
    }
}

TEST_F(ConnectionTest, OnlyRegularFilesAreOpened) {
    fs::create_directory(folder / "folder.db");
    fs::create_symlink(database, folder / "link.db");
    // Creating a link does not need its target, so this one points to a file that does not exist.
    fs::create_symlink(folder / "gone.db", folder / "dangling.db");
    struct Case {
        fs::path path;
        bool opens;
    };
    const Case cases[] = {
        {folder / "folder.db", false},
        {folder / "missing.db", false},
        {folder / "dangling.db", false},
        {folder / "link.db", true},  // links are followed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto ro = open_database_read_only(c.path, keys);
        auto rw = open_database_read_write(c.path, keys);
        EXPECT_EQ(ro.has_value(), c.opens);
        EXPECT_EQ(rw.has_value(), c.opens);
        // The two modes word the same refusal differently, so each is compared with its own
        // sentence.
        if (!c.opens) {
            EXPECT_EQ(ro.error(), "Seçilen veritabanı dosyası bulunamadı.");
            EXPECT_EQ(rw.error(), "Sorvek veritabanı dosyası bulunamadı.");
        }
    }
    EXPECT_FALSE(fs::exists(folder / "missing.db"));  // nothing was created
}

// SQLite takes a zero-length file for an empty database, so there is nothing for the key to fail
// on. Read-only stops there and succeeds; read-write also checks the schema and finds none of the
// tables.
TEST_F(ConnectionTest, AnEmptyFileOpensReadOnlyButFailsTheContractReadWrite) {
    test::write_file(folder / "empty.db", "");
    EXPECT_TRUE(open_database_read_only(folder / "empty.db", keys));
    auto rw = open_database_read_write(folder / "empty.db", keys);
    ASSERT_FALSE(rw);
    EXPECT_EQ(rw.error(), kAllTablesMissing);
    // Still zero bytes: the refused read-write open left no header or schema behind.
    EXPECT_EQ(fs::file_size(folder / "empty.db"), 0u);
}

TEST_F(ConnectionTest, ReadOnlyHandleRefusesWrites) {
    auto db = open_database_read_only(database, keys);
    ASSERT_TRUE(db);
    auto written = db->exec("UPDATE SistemAyarlari SET ayar_degeri = 'x' WHERE ayar_adi = 'okul_adi';");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, SQLITE_READONLY);
}

// SQLite leaves foreign keys off by default and the setting belongs to each connection, so this
// checks the handle, not the file. Prepare succeeds because the constraint is only tested when the
// statement runs.
TEST_F(ConnectionTest, ForeignKeysAreEnforced) {
    auto db = open_database_read_write(database, keys);
    ASSERT_TRUE(db);
    auto st = db->prepare(
        "INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi) "
        "VALUES ('SOR-1', 99, '2026-01-05', '2026-01-20')");
    ASSERT_TRUE(st);
    auto run = st->run();
    ASSERT_FALSE(run);
    // This is the primary result code; with extended codes the same failure would arrive as
    // SQLITE_CONSTRAINT_FOREIGNKEY and not compare equal.
    EXPECT_EQ(run.error().code, SQLITE_CONSTRAINT);
}

TEST_F(ConnectionTest, AnEmptyKeyIsNeverApplied) {
    // An empty key would open the file without encryption.
    auto db = open_with_database_key(folder / "new.db", OpenMode::create, "");
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "Veritabanı şifre anahtarı uygulanamadı.");
}

TEST_F(ConnectionTest, NewFilesAreForTheOwnerOnly) {
    struct stat info {};
    ASSERT_EQ(::stat(database.c_str(), &info), 0);
    // The mask strips the file-type bits from st_mode. SQLite's usual 0644 would fail here, since
    // group and others must have no access at all.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ConnectionTest, UriLikeRelativeNamesAreOrdinaryFiles) {
    // With URI names allowed, "file:x.db?mode=rwc" would create a file; as a relative path it is
    // just a name that does not exist.
    const fs::path here = fs::current_path();
    // The working directory belongs to the whole process. It is restored before the first
    // assertion, because a failing ASSERT returns at once and would leave later tests inside a
    // folder that is about to be removed.
    fs::current_path(folder.path());
    auto db = open_with_database_key("file:made.db?mode=rwc", OpenMode::read_write, key);
    fs::current_path(here);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "Veritabanı dosyası açılamadı.");
    EXPECT_FALSE(fs::exists(folder / "made.db"));
}

TEST_F(ConnectionTest, AWriterWaitsForAnotherConnectionsLock) {
    auto db = open_database_read_write(database, keys);
    auto holder = open_database_read_write(database, keys);
    ASSERT_TRUE(db && holder);
    // IMMEDIATE takes the write lock now. A plain BEGIN would put it off until the first write,
    // and the other connection would have nothing to wait for.
    ASSERT_TRUE(holder->exec("BEGIN IMMEDIATE;"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        (void)holder->exec("COMMIT;");
    });
    // The clock starts after the thread does, so the measured wait can fall a little short of its
    // 500 ms; the limit of 400 ms below leaves room for that.
    const auto start = std::chrono::steady_clock::now();
    auto written = db->exec("UPDATE SistemAyarlari SET ayar_degeri = 'Okul' WHERE ayar_adi = 'okul_adi';");
    const auto waited = std::chrono::steady_clock::now() - start;
    // Joined before the expectations, since destroying a thread that is still joinable ends the
    // program.
    release.join();
    EXPECT_TRUE(written) << written.error().message;
    EXPECT_GE(waited, std::chrono::milliseconds(400));  // it did meet the lock
}

// The key choice, with the vault's side injected: every branch of envelope state, device key and
// compatibility key, on a file encrypted with either key.
enum class Envelope { none, prepared, active, invalid };
// What a key callback hands out: the text meant to open the file, a new random key that does not,
// or an error instead of a key.
enum class Key { right, wrong, missing };

struct ChoiceCase {
    const char* name;
    Envelope envelope;
    Key device;
    Key compatibility;
    const char* error;  // nullptr: the open succeeds
    // Whether a single open runs the activation callback, exactly once; false means not at all.
    bool activated;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class KeyChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// With an active envelope only the device key counts: ActiveWrongDeviceKey is refused although the
// compatibility key would open the file. A prepared one falls back to the compatibility key
// without activating. If that key fails too, the device side's error is reported, so a missing
// device key with a wrong fallback gives kNoDeviceKey; if there is no fallback key at all,
// kNoCompatibilityKey is reported.
TEST_P(KeyChoiceTest, ChoosesTheKeyAndActivatesOnlyOnAProvedDeviceKey) {
    const auto& c = GetParam();
    test::TempFolder folder;
    const fs::path database = folder / "sorvek.db";
    const std::string device_key = test::random_key();
    const std::string compatibility_key = test::random_key();
    // A file still on the compatibility key unless the device key is meant to open it.
    const bool on_device_key = c.device == Key::right;
    ASSERT_TRUE(test::create_library_database(database, on_device_key ? device_key : compatibility_key));

    int activations = 0;
    auto key_for = [](Key which, const std::string& right, const char* missing) -> Result<KeyText> {
        if (which == Key::missing) return fail(missing);
        return KeyText(which == Key::right ? std::string(right) : test::random_key());
    };
    DatabaseKeys keys;
    // The lambdas capture locals by reference, which holds because keys is declared after them and
    // used only in this body. An empty optional means no envelope, while an error means one that
    // cannot be used and must stop the open.
    keys.read_envelope = [&](const fs::path& path) -> Result<std::optional<EnvelopeForOpen>> {
        EXPECT_EQ(path, database);
        switch (c.envelope) {
            case Envelope::none: return std::nullopt;
            case Envelope::invalid: return fail("Veritabanı güvenlik zarfı geçersiz.");
            default: break;
        }
        // The first value tells active from prepared, the second is the activation step. It only
        // counts, so the envelope is still prepared when the second mode opens it.
        return EnvelopeForOpen{c.envelope == Envelope::active, [&]() -> Status {
                                   ++activations;
                                   return {};
                               }};
    };
    keys.read_device_key = [&](const fs::path&) { return key_for(c.device, device_key, kNoDeviceKey); };
    keys.compatibility_key = [&] {
        return key_for(c.compatibility, compatibility_key, kNoCompatibilityKey);
    };

    for (bool read_write : {false, true}) {
        SCOPED_TRACE(read_write ? "read-write" : "read-only");
        // Reset for each mode, since a read-only open must activate a prepared envelope just as a
        // read-write one does.
        activations = 0;
        auto db = read_write ? open_database_read_write(database, keys) : open_database_read_only(database, keys);
        if (c.error) {
            ASSERT_FALSE(db);
            EXPECT_EQ(db.error(), c.error);
        } else {
            ASSERT_TRUE(db) << db.error();
        }
        EXPECT_EQ(activations, c.activated ? 1 : 0);
    }
}

// In each case the compatibility key "right" means the key the file was created with when the
// device key does not open it.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyChoiceTest,
    ::testing::Values(
        ChoiceCase{"NoEnvelopeCompatibility", Envelope::none, Key::missing, Key::right, nullptr, false},
        ChoiceCase{"NoEnvelopeWrongCompatibility", Envelope::none, Key::missing, Key::wrong, kMismatch, false},
        ChoiceCase{"NoEnvelopeNoCompatibility", Envelope::none, Key::missing, Key::missing, kNoCompatibilityKey, false},
        ChoiceCase{"InvalidEnvelopeNoFallback", Envelope::invalid, Key::missing, Key::right,
                   "Veritabanı güvenlik zarfı geçersiz.", false},
        ChoiceCase{"ActiveDeviceKey", Envelope::active, Key::right, Key::missing, nullptr, false},
        ChoiceCase{"ActiveMissingDeviceKey", Envelope::active, Key::missing, Key::right, kNoDeviceKey, false},
        ChoiceCase{"ActiveWrongDeviceKey", Envelope::active, Key::wrong, Key::right, kMismatch, false},
        ChoiceCase{"PreparedDeviceKeyActivates", Envelope::prepared, Key::right, Key::missing, nullptr, true},
        ChoiceCase{"PreparedMissingDeviceFallsBack", Envelope::prepared, Key::missing, Key::right, nullptr, false},
        ChoiceCase{"PreparedMissingDeviceWrongFallback", Envelope::prepared, Key::missing, Key::wrong, kNoDeviceKey,
                   false},
        ChoiceCase{"PreparedMissingDeviceNoFallback", Envelope::prepared, Key::missing, Key::missing,
                   kNoCompatibilityKey, false},
        ChoiceCase{"PreparedWrongDeviceFallsBack", Envelope::prepared, Key::wrong, Key::right, nullptr, false},
        ChoiceCase{"PreparedWrongDeviceWrongFallback", Envelope::prepared, Key::wrong, Key::wrong, kMismatch, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyChoice, AFailedActivationClosesTheHandleWithTheWritersSentence) {
    test::TempFolder folder;
    const fs::path database = folder / "sorvek.db";
    const std::string device_key = test::random_key();
    ASSERT_TRUE(test::create_library_database(database, device_key));
    // The compatibility key here is random and does not open the file, so neither success nor
    // failure can come from the fallback.
    DatabaseKeys keys = test::compatibility_keys(test::random_key());
    keys.read_envelope = [](const fs::path&) -> Result<std::optional<EnvelopeForOpen>> {
        // Prepared, with an activation that fails. The device key does open the file, yet the
        // caller must get this error and no handle.
        return EnvelopeForOpen{false, []() -> Status { return fail("Anahtar zarfı yazılamadı."); }};
    };
    keys.read_device_key = [&](const fs::path&) -> Result<KeyText> { return KeyText(std::string(device_key)); };
    auto db = open_database_read_only(database, keys);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "Anahtar zarfı yazılamadı.");
}

}  // namespace
}  // namespace sorvek
