// The library's ways out on a large library (50,000 copies, 2,000 students, 200,000 loans, the
// library of desk_commands.cpp): export_plaintext_database and create_cloud_migration_package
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

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include "app/dispatcher.h"
#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/schema.h"

namespace fs = std::filesystem;
using namespace sorvek;

namespace {

constexpr int kRounds = 3;
constexpr const char* kPassword = "kutuphane-2026";

constexpr const char* kLibraryScript = R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif)
SELECT i, CAST(1000 + i AS TEXT), 'Ad' || i, 'Soyad' || i, (9 + i % 4) || '-' || char(65 + i % 5) FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)
INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, raf_no, durum, kayit_tarihi)
SELECT 'SOR' || i, CAST(9750000000000 + i / 3 AS TEXT), 'Kitap ' || i, 'Yazar ' || (i % 900), 'R' || (i % 40),
       CASE WHEN i >= 45000 THEN 'OduncVerildi' ELSE 'Rafta' END, '2020-01-01' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999)
INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi, oyunlastirma_sezonu)
SELECT 'SOR' || (i % 50000), i % 2000 + 1, date('2020-01-01', '+' || (i / 150) || ' days'),
       date('2020-01-01', '+' || (i / 150 + 15) || ' days'),
       CASE WHEN i < 195000 THEN date('2020-01-01', '+' || (i / 150 + 10) || ' days') END, 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)
INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih) SELECT CAST(9750000016000 + i AS TEXT), i + 1, '2023-01-01' FROM n;
COMMIT;
)sql";

std::string random_key() {
    unsigned char bytes[32];
    RAND_bytes(bytes, sizeof bytes);
    std::string text(44, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, sizeof bytes);
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Mean seconds of one call over the rounds; a negative value when a round failed.
double seconds_per_call(const std::function<bool(int)>& run) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        if (!run(round)) {
            std::fprintf(stderr, "round %d failed\n", round);
            return -1;
        }
    }
    return seconds_since(start) / kRounds;
}

bool dispatch(AppState& state, Platform& platform, const std::string& name, const Json& args) {
    auto parsed = parse_command_args(args.dump());
    if (!parsed) return false;
    bool ok = false;
    std::string reply;
    dispatch_command(state, platform, CommandCall{name, std::move(*parsed), [&](bool answered_ok, std::string json) {
                                                      ok = answered_ok;
                                                      reply = std::move(json);
                                                  }});
    if (!ok) std::fprintf(stderr, "%s: %s\n", name.c_str(), reply.c_str());
    return ok;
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
    std::string pattern = (fs::temp_directory_path() / "sorvek-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    ::setenv("TMPDIR", root.c_str(), 1);

    Platform platform;
    platform.folders.program_data = root / "data" / "Sorvek_Vaduvodoz";
    platform.folders.local_app_data = root / "state" / "Sorvek_Vaduvodoz";
    platform.folders.user_profile = root / "home" / "Sorvek_Vaduvodoz_Data";
    platform.compatibility_key = random_key();
    platform.wall_now = [] { return std::chrono::system_clock::now(); };
    fs::create_directories(platform.folders.program_data);
    const fs::path encrypted = platform.folders.program_data / "sorvek.db";

    const auto build_start = std::chrono::steady_clock::now();
    {
        auto db = open_with_database_key(encrypted, OpenMode::create, *platform.compatibility_key);
        auto hash = hash_admin_password(kPassword);
        if (!db || !hash || !create_schema(*db) || !db->exec(kLibraryScript)) return 1;
        auto st = db->prepare("INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('admin_sifre', ?1)");
        if (!st) return 1;
        st->bind(1, *hash);
        if (!st->run()) return 1;
    }
    const auto database_bytes = fs::file_size(encrypted);
    std::printf("move_out: library built in %.1f s (50,000 copies, 2,000 students, 200,000 loans, %.1f MB)\n",
                seconds_since(build_start), database_bytes / 1048576.0);

    AppState state;
    if (auto active = activate_database(state, platform, encrypted); !active) {
        std::fprintf(stderr, "%s\n", active.error().c_str());
        return 1;
    }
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
    const auto first_start = std::chrono::steady_clock::now();
    if (!dispatch(state, platform, "create_cloud_migration_package", package_args(-1))) return 1;
    std::printf("  first package with its safety backup: %.2f s\n", seconds_since(first_start));

    const double exported = seconds_per_call([&](int round) {
        return dispatch(state, platform, "export_plaintext_database",
                        Json{{"destination", target("duz", round, ".db")}, {"password", kPassword}, {"confirmed", true}});
    });
    const double packaged =
        seconds_per_call([&](int round) { return dispatch(state, platform, "create_cloud_migration_package", package_args(round)); });
    const double engine_export = seconds_per_call(
        [&](int round) { return export_and_check(encrypted, *platform.compatibility_key, target("motor", round, ".db")); });
    const double export_and_deflate = seconds_per_call([&](int round) {
        const fs::path copy = target("motor_zlib", round, ".db");
        return export_and_check(encrypted, *platform.compatibility_key, copy) && deflate_file(copy);
    });

    ::malloc_trim(0);  // what earlier rounds left to the allocator goes back first
    const long before = resident_kib();
    const long peak = sampled_peak_kib([&] { return dispatch(state, platform, "create_cloud_migration_package", package_args(99)); });
    if (peak < 0) return 1;

    std::printf("  %-34s %10s %10s %8s\n", "per call (s)", "command", "baseline", "ratio");
    std::printf("  %-34s %10.2f %10.2f %8.2f\n", "export_plaintext_database", exported, engine_export, exported / engine_export);
    std::printf("  %-34s %10.2f %10.2f %8.2f\n", "create_cloud_migration_package", packaged, export_and_deflate,
                packaged / export_and_deflate);
    std::printf("  (baselines: sqlcipher_export + integrity_check of the copy; the same + zlib level 6 over the copy)\n");
    std::printf("  package peak memory above the resting process (sampled): %.1f MB (%.2f x the database's %.1f MB)\n",
                (peak - before) / 1024.0, (peak - before) * 1024.0 / database_bytes, database_bytes / 1048576.0);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
