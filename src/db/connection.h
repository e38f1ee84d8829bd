// Opening the encrypted library database. Every command opens its own handle, read-only for
// queries or read-write for changes, and drops it when it returns; no connection is kept or shared.
//
// Every handle has the file's key applied and proved by a first query, foreign keys on and a busy
// wait of 5 seconds; a read-write handle has also passed the schema contract. Which key a file
// takes is decided from its key envelope, through the DatabaseKeys the key vault supplies.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"
#include "db/key_text.h"

namespace sorvek {

// How a connection is opened; each stands for one set of SQLite open flags.
enum class OpenMode {
    read_only,   // queries (READONLY | URI | NOMUTEX)
    read_write,  // changes (READWRITE | URI | NOMUTEX)
    create,      // a new database file (READWRITE | CREATE | NOMUTEX)
    rekey,       // before changing a file's key (READWRITE | NOMUTEX)
    recheck,     // after changing a file's key (READONLY | NOMUTEX)
};

int open_flags(OpenMode mode);

inline constexpr int kBusyWaitMilliseconds = 5000;

// The answer when another connection (another process) holds the lock a step needs.
inline constexpr const char* kDatabaseInUse =
    "Veritabanı şu anda başka bir işlem tarafından kullanılıyor. Biraz sonra yeniden deneyin.";

// The key envelope beside a database, as the key choice needs it.
struct EnvelopeForOpen {
    bool active = false;  // state "active"; otherwise "prepared"
    // Writes the envelope that was read back with its state "active", nothing else changed;
    // fails with the envelope writer's sentence.
    std::function<Status()> activate;
};

// What the key vault supplies to open a file. Production builds it from the Platform; tests
// inject their own. Each key is fetched afresh for each open and wiped when the open is done.
struct DatabaseKeys {
    // std::nullopt when the file system reports nothing at the envelope path; an envelope that
    // cannot be read, is invalid or of an unsupported version fails with its own sentence.
    std::function<Result<std::optional<EnvelopeForOpen>>(const std::filesystem::path& database)> read_envelope;
    // The device key from the credential store, or its sentence (a missing entry: "Bu veritabanının
    // cihaz anahtarı bulunamadı. Kurtarma parolasıyla erişimi geri yükleyin.").
    std::function<Result<KeyText>(const std::filesystem::path& database)> read_device_key;
    // The compatibility key of the installation, or "Veritabanı anahtarı oluşturulamadı.".
    std::function<Result<KeyText>()> compatibility_key;
};

// A commit cut short by a crash leaves a hot journal that a read-only handle refuses to read
// over; a read-write open with the file's key rolls it back. Does nothing without a journal.
Status roll_back_interrupted_commit(const std::filesystem::path& database, const DatabaseKeys& keys);

// For queries and checks that must not change the file, after any interrupted commit has been
// rolled back. The schema contract is not checked.
Result<sql::Database> open_database_read_only(const std::filesystem::path& database, const DatabaseKeys& keys);

// For changes; the handle has passed the schema contract.
Result<sql::Database> open_database_read_write(const std::filesystem::path& database, const DatabaseKeys& keys);

// The key choice: compatibility key, or device key with the compatibility key as the fallback of
// a "prepared" envelope; the first device-key open of a "prepared" envelope makes it "active".
Result<sql::Database> open_keyed_database(const std::filesystem::path& database, OpenMode mode,
                                          const DatabaseKeys& keys);

// Opens the file with one given key and proves the key by reading the schema table. The busy wait
// is set at once. Only "file is not a database" is a key mismatch; a busy file, a read-only handle
// over an interrupted commit, disk faults and damage each answer their own sentence. Used by the key choice, by the creation of a new database and by re-keying.
Result<sql::Database> open_with_database_key(const std::filesystem::path& database, OpenMode mode,
                                             std::string_view key);

}  // namespace sorvek
