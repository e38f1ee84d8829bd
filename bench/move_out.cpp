// The library's ways out on the school-size library (50,000 copies, 2,000 students, 200,000
// loans): export_plaintext_database and create_cloud_migration_package
// through the dispatcher, beside SQLCipher's export of the same file with an integrity check of
// the copy on plain SQLite, and beside that export with zlib level 6 over the copy alone; and the
// package's peak memory beside the database's size.
#include <malloc.h>
#include <stdlib.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "auth/password_hash.h"
#include "common/json.h"
#include "support/bench_library.h"

namespace fs = std::filesystem;
using namespace sorvek;
using namespace sorvek::bench;

namespace {

constexpr int kRounds = 3;
constexpr const char* kPassword = "kutuphane-2026";

// The median milliseconds of one call over the rounds; a negative value when a round failed.
double milliseconds_per_call(const std::function<bool(int)>& run) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        bool ok = true;
        times.push_back(milliseconds([&] { return ok = run(round); }));
        if (!ok) return -1;
    }
    return median(times);
}

// SQLCipher's own export of the encrypted file, then the copy's integrity check on plain SQLite.
bool export_and_check(const fs::path& encrypted, const std::string& key, const fs::path& target) {
    auto db = open_with_database_key(encrypted, OpenMode::read_write, key);
    if (!db) {
        std::fprintf(stderr, "open: %s\n", db.error().c_str());
        return false;
    }
    std::ofstream(target).close();  // the connection opens without CREATE: the file must exist
    auto attach = db->prepare("ATTACH DATABASE ?1 AS plaintext KEY ''");
    if (!attach) return false;
    attach->bind(1, target.string());
    if (!attach->run()) return false;
    if (auto done = db->exec("SELECT sqlcipher_export('plaintext'); DETACH DATABASE plaintext;"); !done) {
        std::fprintf(stderr, "export: %s\n", done.error().message.c_str());
        return false;
    }
    db->close();
    auto copy = sql::Database::open(target.string(), SQLITE_OPEN_READONLY);
    if (!copy) {
        std::fprintf(stderr, "copy: %s\n", copy.error().message.c_str());
        return false;
    }
    auto check = copy->prepare("PRAGMA integrity_check");
    if (!check) {
        std::fprintf(stderr, "check: %s\n", check.error().message.c_str());
        return false;
    }
    auto row = check->step();
    return row && *row && check->text(0).value_or("") == "ok";
}

bool deflate_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uLongf size = compressBound(bytes.size());
    std::vector<Bytef> out(size);
    return compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6) == Z_OK;
}

// Resident memory of this process in KiB.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The highest resident memory seen while `work` runs, sampled every millisecond, in KiB; -1 when
// the work failed.
long sampled_peak_kib(const std::function<bool()>& work) {
    std::atomic<bool> done = false;
    std::atomic<long> peak = resident_kib();
    std::thread sampler([&] {
        while (!done) {
            const long now = resident_kib();
            if (now > peak) peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool ok = work();
    done = true;
    sampler.join();
    return ok ? peak.load() : -1;
}

}  // namespace

int main() {
    BenchLibrary library("move_out");
    if (!library.ok()) return 1;
    const fs::path root = library.root();
    ::setenv("TMPDIR", root.c_str(), 1);  // the package's work folder, removed with the library
    AppState& state = library.state();
    Platform& platform = library.platform();
    const fs::path encrypted = library.encrypted();
    {
        auto db = open_with_database_key(encrypted, OpenMode::read_write, *platform.compatibility_key);
        auto hash = hash_admin_password(kPassword);
        if (!db || !hash) return 1;
        auto st = db->prepare("INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('admin_sifre', ?1)");
        if (!st) return 1;
        st->bind(1, *hash);
        if (!st->run()) return 1;
    }
    const auto database_bytes = fs::file_size(encrypted);
    std::printf("move_out: %.1f MB\n", database_bytes / 1048576.0);
    if (auto session = state.admin_session.lock()) start_admin_session(state, *session);

    auto target = [&](const char* stem, int round, const char* extension) {
        return (root / (std::string(stem) + "_" + std::to_string(round) + extension)).string();
    };
    const Json input = {{"schoolName", "Atatürk Lisesi"}, {"institutionCode", "12345"}, {"authorizedPerson", "Ayşe Yılmaz"},
                        {"authorizedEmail", "ayse@okul.k12.tr"}, {"note", ""}};
    auto package_args = [&](int round) {
        return Json{{"destination", target("paket", round, ".zip")}, {"input", input}, {"password", kPassword},
                    {"institutionalApproval", true}, {"deliveryAcknowledgement", true}};
    };

    // The selection's one safety backup, taken by the first package, is left out of the rounds.
    const double first = milliseconds(
        [&] { return dispatch(state, platform, "create_cloud_migration_package", package_args(-1).dump()); });
    std::printf("  first package with its safety backup: %.2f s\n", first / 1000);

    const double exported = milliseconds_per_call([&](int round) {
        return dispatch(state, platform, "export_plaintext_database",
                        Json{{"destination", target("duz", round, ".db")}, {"password", kPassword}, {"confirmed", true}}.dump());
    });
    const double packaged =
        milliseconds_per_call([&](int round) { return dispatch(state, platform, "create_cloud_migration_package", package_args(round).dump()); });
    const double engine_export = milliseconds_per_call(
        [&](int round) { return export_and_check(encrypted, *platform.compatibility_key, target("motor", round, ".db")); });
    const double export_and_deflate = milliseconds_per_call([&](int round) {
        const fs::path copy = target("motor_zlib", round, ".db");
        return export_and_check(encrypted, *platform.compatibility_key, copy) && deflate_file(copy);
    });

    ::malloc_trim(0);  // what earlier rounds left to the allocator goes back first
    const long before = resident_kib();
    const long peak = sampled_peak_kib([&] { return dispatch(state, platform, "create_cloud_migration_package", package_args(99).dump()); });
    if (peak < 0) return 1;

    print_table_header();
    print_table_row("export_plaintext_database", Figures{exported, engine_export, 0}, exported / engine_export,
                    "(report)");
    print_table_row("create_cloud_migration_package", Figures{packaged, export_and_deflate, 0},
                    packaged / export_and_deflate, "(report)");
    std::printf("  (plain: sqlcipher_export + integrity_check of the copy; the same + zlib level 6 over the copy)\n");
    std::printf("  package peak memory above the resting process (sampled): %.1f MB (%.2f x the database's %.1f MB)\n",
                (peak - before) / 1024.0, (peak - before) * 1024.0 / database_bytes, database_bytes / 1048576.0);
    return 0;
}
