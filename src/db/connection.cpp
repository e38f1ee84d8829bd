#include "db/connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <sqlite3.h>

#include "db/schema.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCannotOpen = "Veritabanı dosyası açılamadı.";
constexpr const char* kKeyNotApplied = "Veritabanı şifre anahtarı uygulanamadı.";
constexpr const char* kKeyMismatch = "Veritabanı anahtarı dosyayla eşleşmiyor.";
constexpr const char* kForeignKeys = "Yabancı anahtar denetimi açılamadı.";
constexpr const char* kBusyWait = "Veritabanı bekleme süresi ayarlanamadı.";
constexpr const char* kCannotRollBack =
    "Veritabanında yarım kalmış bir işlem var; dosyaya yazılamadığı için geri alınamadı. Dosya izinlerini denetleyin.";
constexpr const char* kDiskError = "Veritabanı dosyası okunurken bir disk hatası oluştu.";
constexpr const char* kDamaged = "Veritabanı dosyası bozuk olduğu için okunamadı.";
constexpr const char* kUnreadable = "Veritabanı dosyası okunamadı.";

bool names_regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));  // links followed
}

// The file name SQLite is given. Always absolute: with URI names allowed, a relative name that
// happens to start with "file:" would otherwise be read as a URI with options of its own.
Result<std::string> sqlite_path(const fs::path& database) {
    if (database.empty()) return fail(kCannotOpen);
    std::error_code ec;
    fs::path absolute = fs::absolute(database, ec);
    if (ec) return fail(kCannotOpen);
    std::string text = absolute.native();
    if (text.find('\0') != std::string::npos) return fail(kCannotOpen);
    return text;
}

// SQLite would create a new file with the process's default mode; a file of library data is
// created for its owner alone, and SQLite's journal files take the same mode from it.
Status precreate_private_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno == EEXIST) return {};
    return fail(kCannotOpen);
}

// Only "file is not a database" means the key does not fit: SQLCipher reports a wrong key that
// way. A busy file, a read-only handle over an interrupted commit or a disk fault is something
// else, and calling it a wrong key would send the school to its recovery password for nothing.
std::string first_read_failure(const sql::Error& error) {
    switch (error.code & 0xFF) {
        case SQLITE_NOTADB: return kKeyMismatch;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return kDatabaseInUse;
        case SQLITE_READONLY: return kCannotRollBack;
        case SQLITE_IOERR:
        case SQLITE_FULL: return kDiskError;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH: return kCannotOpen;
        case SQLITE_CORRUPT: return kDamaged;
        default: return kUnreadable;
    }
}

Status prove_key(sql::Database& db) {
    auto st = db.prepare("SELECT COUNT(*) FROM sqlite_master");
    if (!st) return fail(first_read_failure(st.error()));
    auto row = st->step();
    if (!row) return fail(first_read_failure(row.error()));
    if (!*row) return fail(kUnreadable);
    return {};
}

bool is_key_mismatch(std::string_view sentence) { return sentence == kKeyMismatch; }

Result<sql::Database> open_with_compatibility_key(const fs::path& database, OpenMode mode,
                                                  const DatabaseKeys& keys) {
    auto key = keys.compatibility_key();
    if (!key) return fail(key.error());
    return open_with_database_key(database, mode, key->view());
}

// A "prepared" envelope falls back to the compatibility key; when that fails too, the device
// key's sentence is the one that explains the failure.
Result<sql::Database> prepared_fallback(const fs::path& database, OpenMode mode, const DatabaseKeys& keys,
                                        std::string device_failure) {
    auto key = keys.compatibility_key();
    if (!key) return fail(key.error());
    auto db = open_with_database_key(database, mode, key->view());
    if (!db) return fail(std::move(device_failure));
    return db;
}

Status enable_foreign_keys(sql::Database& db) {
    return sql::or_fail(db.exec("PRAGMA foreign_keys = ON;"), kForeignKeys);
}

}  // namespace

int open_flags(OpenMode mode) {
    switch (mode) {
        case OpenMode::read_only: return SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        case OpenMode::read_write: return SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        case OpenMode::create: return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        case OpenMode::rekey: return SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        case OpenMode::recheck: return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    }
    return 0;
}

Result<sql::Database> open_with_database_key(const fs::path& database, OpenMode mode, std::string_view key) {
    auto path = sqlite_path(database);
    if (!path) return fail(path.error());
    if (mode == OpenMode::create) {
        if (auto made = precreate_private_file(*path); !made) return fail(made.error());
    }
    auto db = sql::Database::open(*path, open_flags(mode));
    if (!db) return fail(kCannotOpen);
    if (sqlite3_busy_timeout(db->raw(), kBusyWaitMilliseconds) != SQLITE_OK) return fail(kCannotOpen);

    // The key goes to SQLCipher as bytes, never into SQL text. An empty key would leave the file
    // unencrypted, so it is refused rather than applied.
    if (key.empty()) return fail(kKeyNotApplied);
    if (sqlite3_key_v2(db->raw(), "main", key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
        return fail(kKeyNotApplied);
    }
    // The key is only used when the first page is read: a wrong key (or a file that is not a
    // database) shows here.
    if (auto proved = prove_key(*db); !proved) return fail(proved.error());
    return std::move(*db);
}

Result<sql::Database> open_keyed_database(const fs::path& database, OpenMode mode, const DatabaseKeys& keys) {
    auto envelope = keys.read_envelope(database);
    if (!envelope) return fail(envelope.error());
    if (!*envelope) return open_with_compatibility_key(database, mode, keys);

    const bool active = (*envelope)->active;
    auto device_key = keys.read_device_key(database);
    if (!device_key) {
        if (active) return fail(device_key.error());
        return prepared_fallback(database, mode, keys, device_key.error());
    }

    auto db = open_with_database_key(database, mode, device_key->view());
    if (!db) {
        // A busy or unreadable file would fail the same way with the other key.
        if (active || !is_key_mismatch(db.error())) return fail(db.error());
        return prepared_fallback(database, mode, keys, db.error());
    }
    if (!active) {
        // The first open that proves the device key activates the vault, whatever the mode.
        if (auto written = (*envelope)->activate(); !written) return fail(written.error());
    }
    return db;
}

Status roll_back_interrupted_commit(const fs::path& database, const DatabaseKeys& keys) {
    std::error_code ec;
    fs::path real = fs::canonical(database, ec);
    if (ec) return {};  // nothing there to roll back; the open that follows says why
    const fs::path journal = real.native() + "-journal";
    const auto size = fs::file_size(journal, ec);
    if (ec || size == 0) return {};
    // SQLite rolls a hot journal back on the first read of a read-write handle; a journal that
    // belongs to another process's open transaction is not hot and is left alone. The handle
    // goes at once: nothing else is written.
    auto db = open_keyed_database(real, OpenMode::read_write, keys);
    if (!db) return fail(db.error());
    return {};
}

Result<sql::Database> open_database_read_only(const fs::path& database, const DatabaseKeys& keys) {
    if (!names_regular_file(database)) return fail("Seçilen veritabanı dosyası bulunamadı.");
    if (auto settled = roll_back_interrupted_commit(database, keys); !settled) return fail(settled.error());
    auto db = open_keyed_database(database, OpenMode::read_only, keys);
    if (!db) return db;
    if (auto on = enable_foreign_keys(*db); !on) return fail(on.error());
    return db;
}

Result<sql::Database> open_database_read_write(const fs::path& database, const DatabaseKeys& keys) {
    if (!names_regular_file(database)) return fail("Sorvek veritabanı dosyası bulunamadı.");
    auto db = open_keyed_database(database, OpenMode::read_write, keys);
    if (!db) return db;
    if (auto on = enable_foreign_keys(*db); !on) return fail(on.error());
    if (sqlite3_busy_timeout(db->raw(), kBusyWaitMilliseconds) != SQLITE_OK) return fail(kBusyWait);
    if (auto contract = check_schema_contract(*db); !contract) return fail(contract.error());
    return db;
}

}  // namespace sorvek
