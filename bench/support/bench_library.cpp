/*
 * Builds one set of rows twice, in an encrypted database and in a plain SQLite file, and supplies
 * the timing, memory and table helpers that compare work on the two. The constructor prepares the
 * folders and the key, fills both files with the same script, activates the encrypted one and sets
 * ok_ last, so callers must check ok() before using the library. Measurements go through
 * milliseconds() into medians held in Figures, and the caller works out the ratio that is printed.
 * The memory helpers depend on Linux's /proc.
 */
#include "support/bench_library.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include "app/command_args.h"
#include "app/dispatcher.h"
#include "db/schema.h"
#include "db/vault_keys.h"

namespace fs = std::filesystem;

namespace sorvek::bench {

namespace {

// The ranges must stay in step. Every fiftieth loan is open, 200,000 / 50 = 4,000 of them, on
// SOR45000 to SOR48999, exactly the copies marked as lent, each once; returned loans use the
// copies below 45000. Three copies share an ISBN, so the reserved ISBNs, groups 16000 to 16199,
// cover copies 48000 to 48599, all of them lent. Loans take student ids 1 to 1999, which leaves
// student 2000 without one.
constexpr const char* kLibraryScript = R"sql(
BEGIN;
UPDATE SistemAyarlari SET ayar_degeri = '10' WHERE ayar_adi = 'gunluk_kitap_limiti';
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif)
SELECT i, CAST(1000 + i AS TEXT), 'Ad' || i, 'Soyad' || i, (9 + i % 4) || '-' || char(65 + i % 5) FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)
INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, raf_no, durum, kayit_tarihi)
SELECT 'SOR' || i, CAST(9750000000000 + i / 3 AS TEXT), 'Kitap ' || i, 'Yazar ' || (i % 900), 'R' || (i % 40),
       CASE WHEN i >= 45000 AND i < 49000 THEN 'OduncVerildi' ELSE 'Rafta' END, '2020-01-01' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999),
     l(i, open, day) AS (SELECT i, i % 50 = 0, (i * 31337) % 1825 FROM n)
INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi, oyunlastirma_sezonu)
SELECT CASE WHEN open THEN 'SOR' || (45000 + (i / 50) % 5000) ELSE 'SOR' || ((i * 7919) % 45000) END,
       (i * 104729) % 1999 + 1, date('2020-09-01', '+' || day || ' days'),
       date('2020-09-01', '+' || (day + 15) || ' days'),
       CASE WHEN open THEN NULL ELSE date('2020-09-01', '+' || (day + 10) || ' days') END, 1 FROM l;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)
INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih) SELECT CAST(9750000016000 + i AS TEXT), i + 1, '2023-01-01' FROM n;
COMMIT;
)sql";

// Base64 turns 32 bytes into 44 characters, four for each started group of three. EVP_EncodeBlock
// also writes a closing zero, which lands on the string's own terminator.
std::string random_key() {
    unsigned char bytes[32];
    RAND_bytes(bytes, sizeof bytes);
    std::string text(44, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, sizeof bytes);
    return text;
}

// Stops at the first step that fails. The extra SQL comes last so that it can change or refer to
// the library's rows.
bool build(sql::Database& db, const std::string& extra_sql) {
    return create_schema(db) && db.exec(kLibraryScript) && (extra_sql.empty() || db.exec(extra_sql));
}

}  // namespace

// Any early return leaves ok_ false. The object still counts as constructed, so the destructor
// runs and clears away a half-built library.
BenchLibrary::BenchLibrary(const std::string& name, const std::string& extra_sql) {
    std::string pattern = (fs::temp_directory_path() / ("sorvek-bench-" + name + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so the string must be writable and is the
    // folder's real path only afterwards. On failure root_ stays empty.
    if (!mkdtemp(pattern.data())) return;
    root_ = pattern;
    platform_.folders.program_data = root_ / "data" / "Sorvek_Vaduvodoz";
    platform_.folders.local_app_data = root_ / "state" / "Sorvek_Vaduvodoz";
    platform_.folders.user_profile = root_ / "home" / "Sorvek_Vaduvodoz_Data";
    // Must be set before the encrypted file is created below, since that file is made with this
    // key.
    platform_.compatibility_key = random_key();
    const fs::path downloads = root_ / "Downloads";
    platform_.downloads_folder = [downloads]() -> Result<fs::path> { return downloads; };
    std::error_code error;
    fs::create_directories(platform_.folders.program_data, error);
    fs::create_directories(downloads, error);
    encrypted_ = platform_.folders.program_data / "sorvek.db";
    plain_ = root_ / "plain.db";

    const auto start = std::chrono::steady_clock::now();
    {
        // The block ends both building connections before activate_database is given the encrypted
        // file.
        auto db = open_with_database_key(encrypted_, OpenMode::create, *platform_.compatibility_key);
        if (!db || !build(*db, extra_sql)) return;
        auto plain_db = sql::Database::open(plain_.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!plain_db || !build(*plain_db, extra_sql)) return;
    }
    std::printf("%s: library built in %.1f s (50,000 copies, 2,000 students, 200,000 loans)\n", name.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    auto active = activate_database(state_, platform_, encrypted_);
    if (!active) {
        std::fprintf(stderr, "%s\n", active.error().c_str());
        return;
    }
    ok_ = true;
}

// The error_code form keeps a failed removal from throwing out of a destructor.
BenchLibrary::~BenchLibrary() {
    std::error_code error;
    if (!root_.empty()) fs::remove_all(root_, error);
}

// Holds the session lock while the session is started, and gives false when the lock cannot be
// had.
bool BenchLibrary::sign_in_admin() {
    auto slot = state_.admin_session.lock();
    if (!slot) return false;
    start_admin_session(state_, *slot);
    return true;
}

std::optional<sql::Database> BenchLibrary::open_plain() const {
    auto db = sql::Database::open(plain_.string(), SQLITE_OPEN_READWRITE);
    if (!db) return std::nullopt;
    (void)db->exec("PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;");
    return std::move(*db);
}

// The keys are fetched anew in each call, so that work is part of the measured open.
bool BenchLibrary::open_encrypted() const {
    return open_database_read_write(encrypted_, vault_database_keys(platform_)).has_value();
}

// Arguments that cannot be parsed give false with nothing printed and `reply` untouched. An error
// answer from the command is printed and still handed to `reply`. The callback fills locals that
// are read right after the call, so the answer must come before dispatch_command returns.
bool dispatch(AppState& state, Platform& platform, const std::string& name, const std::string& args,
              std::string* reply) {
    auto parsed = parse_command_args(args);
    if (!parsed) return false;
    bool ok = false;
    std::string answer;
    dispatch_command(state, platform, CommandCall{name, std::move(*parsed), [&](bool answered_ok, std::string json) {
                                                      ok = answered_ok;
                                                      answer = std::move(json);
                                                  }});
    if (!ok) std::fprintf(stderr, "%s: %s\n", name.c_str(), answer.c_str());
    if (reply) *reply = std::move(answer);
    return ok;
}

// The colon in the key keeps one field's name from matching a longer one. stol skips the blanks
// before the number and stops at the unit.
long status_kilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::stol(line.substr(key.size()));
    return -1;
}

// The temporary stream is flushed and closed at the end of the statement. A refused write goes
// unreported, and VmHWM then keeps its earlier peak.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A failed run is only reported; its time is returned like any other.
double milliseconds(const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) std::fprintf(stderr, "a measured call failed\n");
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy of the values. For an even count it gives the upper of the middle two: 1, 2,
// 3, 4 gives 3.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The round number lets a measure use a different target file each time. With an empty `open`
// nothing is timed for it and its median is 0.
Figures measure_interleaved(int rounds, const std::function<bool(int)>& ours, const std::function<bool(int)>& plain,
                            const std::function<bool()>& open) {
    std::vector<double> a, b, c;
    for (int round = 0; round < rounds; ++round) {
        a.push_back(milliseconds([&] { return ours(round); }));
        b.push_back(milliseconds([&] { return plain(round); }));
        if (open) c.push_back(milliseconds(open));
    }
    return Figures{median(a), median(b), median(c)};
}

void print_table_header() {
    std::printf("  %-28s %10s %10s %10s %7s %s\n", "median (ms)", "ours", "plain", "open", "ratio", "goal");
}

// The widths match print_table_header and must change together with it. The ratio comes from the
// caller because some rows divide by plain alone and others by open plus plain.
void print_table_row(const std::string& name, const Figures& f, double ratio, const std::string& goal) {
    std::printf("  %-28s %10.2f %10.2f %10.2f %7.2f %s\n", name.c_str(), f.ours, f.plain, f.open, ratio, goal.c_str());
}

}  // namespace sorvek::bench
