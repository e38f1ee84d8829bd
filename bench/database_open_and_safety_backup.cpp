// Opening a connection (read-only and read-write, each with its key derivation) beside plain SQLite,
// and the session's verified safety backup of the school-size library (the copy with its flush and
// seals, then the copy's full inspection between seals of both files) beside what the goal weighs
// it against: a plain file copy, one integrity check of that copy (its open included) and one data
// seal.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "db/data_seal.h"
#include "db/inspection.h"
#include "db/key_envelope.h"
#include "db/vault_keys.h"
#include "db/verified_copy.h"
#include "support/bench_library.h"

namespace fs = std::filesystem;
using namespace sorvek;
using namespace sorvek::bench;

namespace {

constexpr int kOpenRounds = 20;
constexpr int kBackupRounds = 7;

void remove_with_envelope(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
    fs::remove(key_envelope_path(file), ignored);
}

}  // namespace

int main() {
    BenchLibrary library("database_open_and_safety_backup");
    if (!library.ok()) return 1;
    Platform& platform = library.platform();
    const fs::path database = library.encrypted();
    const DatabaseKeys keys = vault_database_keys(platform);
    std::printf("database_open_and_safety_backup: %.1f MB\n", double(fs::file_size(database)) / 1048576.0);

    auto plain_open = [&](int) {
        sqlite3* db = nullptr;
        const bool ok = sqlite3_open_v2(library.plain().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                        sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    };
    const Figures read_only = measure_interleaved(
        kOpenRounds, [&](int) { return open_database_read_only(database, keys).has_value(); }, plain_open, {});
    const Figures read_write = measure_interleaved(
        kOpenRounds, [&](int) { return open_database_read_write(database, keys).has_value(); }, plain_open, {});

    // Round by round: the safety backup as the first change takes it, then the plain copy, its
    // integrity check and one seal; the files of a round are removed outside the measures.
    std::vector<double> ours, reference;
    const fs::path plain_copy = library.root() / "plain-copy.db";
    for (int round = 0; round < kBackupRounds; ++round) {
        fs::path backup;
        ours.push_back(milliseconds([&] {
            auto taken = take_safety_backup(platform, database);
            if (!taken) return false;
            backup = *taken;
            return verify_backup_copy(platform, database, backup).has_value();
        }));
        reference.push_back(milliseconds([&] {
            std::error_code error;
            return fs::copy_file(database, plain_copy, error) && check_database_integrity(platform, plain_copy) &&
                   compute_data_seal(plain_copy).has_value();
        }));
        remove_with_envelope(backup);
        remove_with_envelope(plain_copy);
    }
    const Figures backup{median(ours), median(reference), 0};

    print_table_header();
    print_table_row("open read-only", read_only, read_only.ours / read_only.plain, "(report)");
    print_table_row("open read-write", read_write, read_write.ours / read_write.plain, "(report)");
    print_table_row("safety backup", backup, backup.ours / backup.plain, "<= 1.5 x (copy + integrity_check + seal)");
    std::printf("  (plain: SQLite without a key for the opens; for the backup a plain file copy, one integrity\n"
                "   check of it and one data seal)\n");
    return 0;
}
