// Opening a connection (read-only and read-write, each with its credential-store read and key
// derivation) and a verified safety backup of a 50 MB database, each beside plain SQLite / a
// plain file copy. Run inside a session with a Secret Service (scripts/with-keyring.sh).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <sqlite3.h>

#include "db/connection.h"
#include "db/vault_keys.h"
#include "db/inspection.h"
#include "db/key_vault.h"
#include "db/new_database.h"
#include "db/schema.h"
#include "db/verified_copy.h"
#include "platform/secret_store.h"

namespace fs = std::filesystem;
using namespace sorvek;

namespace {

double milliseconds(const std::function<void()>& work, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) work();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

// About 50 MB of books: 48,000 rows with a 1 KB text each.
bool fill(const fs::path& database, const Platform& platform) {
    auto db = open_database_read_write(database, vault_database_keys(platform));
    if (!db) return false;
    return db->exec(
        "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 48000) "
        "INSERT INTO Kitaplar (kitap_id, kitap_adi, yazar) SELECT 'SOR' || i, 'Kitap ' || i, hex(randomblob(512)) FROM n; "
        "COMMIT;").has_value();
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "sorvek-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;

    Platform platform;
    platform.folders.program_data = root / "data";
    platform.secrets = make_secret_service_store();
    fs::create_directories(platform.folders.program_data);
    const fs::path database = platform.folders.program_data / "sorvek.db";
    if (auto made = create_new_database(platform, database, "$argon2id$bench", "bench-recovery-password"); !made) {
        std::fprintf(stderr, "creation failed: %s\n", made.error().c_str());
        return 1;
    }
    if (!fill(database, platform)) return 1;
    std::printf("database: %.1f MB\n", static_cast<double>(fs::file_size(database)) / 1048576.0);

    const DatabaseKeys keys = vault_database_keys(platform);
    std::printf("open read-only (key from the credential store): %8.2f ms\n",
                milliseconds([&] { (void)open_database_read_only(database, keys); }, 10));
    std::printf("open read-write (plus schema contract):         %8.2f ms\n",
                milliseconds([&] { (void)open_database_read_write(database, keys); }, 10));

    const fs::path plain = root / "plain.db";
    {
        sqlite3* db = nullptr;
        sqlite3_open(plain.c_str(), &db);
        sqlite3_exec(db, std::string(kCreationScript).c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::printf("plain SQLite open and first query:              %8.2f ms\n", milliseconds([&] {
                    sqlite3* db = nullptr;
                    sqlite3_open_v2(plain.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
                    sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
                    sqlite3_close(db);
                }, 10));

    std::printf("verified safety backup (copy, seals, inspections): %8.2f ms\n", milliseconds([&] {
                    auto backup = take_safety_backup(platform, database);
                    if (!backup || !verify_backup_copy(platform, database, *backup)) std::fprintf(stderr, "backup failed\n");
                }, 3));
    int copies = 0;
    std::printf("plain file copy:                                %8.2f ms\n", milliseconds([&] {
                    fs::copy_file(database, root / ("copy" + std::to_string(copies++)));
                }, 3));

    delete_key_envelope(platform, database);
    fs::remove_all(root);
    return 0;
}
