// The lending desk on a large library (50,000 copies, 2,000 students, 200,000 loans): checkout_book,
// return_book and dashboard_state through the dispatcher, each opening its own encrypted
// connection, beside the same bodies on a plain SQLite file with the same data.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include "app/dispatcher.h"
#include "circulation/checkout.h"
#include "circulation/dashboard.h"
#include "circulation/return_book.h"
#include "calendar/stored_day.h"
#include "db/connection.h"
#include "db/schema.h"

namespace fs = std::filesystem;
using namespace sorvek;

namespace {

constexpr int kRounds = 40;

// Students, books, and 200,000 loans: all returned but the last 5,000, which are open and overdue.
constexpr const char* kLibraryScript = R"sql(
BEGIN;
UPDATE SistemAyarlari SET ayar_degeri = '10' WHERE ayar_adi = 'gunluk_kitap_limiti';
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

bool build_library(sql::Database& db) {
    return create_schema(db) && db.exec(kLibraryScript);
}

double milliseconds_per_call(const std::function<bool(int)>& run) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        if (!run(round)) {
            std::fprintf(stderr, "round %d failed\n", round);
            return -1;
        }
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

bool dispatch(AppState& state, Platform& platform, const std::string& name, const std::string& args) {
    auto parsed = parse_command_args(args);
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

// The book and student of one round: shelved copies, students spread over the school.
std::string book_of(int round) { return "SOR" + std::to_string(round * 7); }
int student_of(int round) { return round * 13 % 2000 + 1; }

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "sorvek-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;

    Platform platform;
    platform.folders.program_data = root / "data" / "Sorvek_Vaduvodoz";
    platform.folders.local_app_data = root / "state" / "Sorvek_Vaduvodoz";
    platform.folders.user_profile = root / "home" / "Sorvek_Vaduvodoz_Data";
    platform.compatibility_key = random_key();
    fs::create_directories(platform.folders.program_data);
    const fs::path encrypted = platform.folders.program_data / "sorvek.db";
    const fs::path plain = root / "plain.db";

    auto build_start = std::chrono::steady_clock::now();
    {
        auto db = open_with_database_key(encrypted, OpenMode::create, *platform.compatibility_key);
        if (!db || !build_library(*db)) return 1;
        auto plain_db = sql::Database::open(plain.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!plain_db || !build_library(*plain_db)) return 1;
    }
    std::printf("desk_commands: library built in %.1f s (50,000 copies, 2,000 students, 200,000 loans)\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - build_start).count());

    AppState state;
    if (auto active = activate_database(state, platform, encrypted); !active) {
        std::fprintf(stderr, "%s\n", active.error().c_str());
        return 1;
    }
    // The session's one safety backup, taken by the first change, is left out of the rounds.
    const auto backup_start = std::chrono::steady_clock::now();
    if (!dispatch(state, platform, "return_book", R"({"bookId":"SOR49999"})")) return 1;
    std::printf("  first change with its safety backup: %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - backup_start).count());

    const double checkout = milliseconds_per_call([&](int round) {
        return dispatch(state, platform, "checkout_book",
                        "{\"studentId\":" + std::to_string(student_of(round)) + ",\"bookId\":\"" + book_of(round) + "\"}");
    });
    const double give_back = milliseconds_per_call([&](int round) {
        return dispatch(state, platform, "return_book", "{\"bookId\":\"" + book_of(round) + "\"}");
    });
    const double dashboard = milliseconds_per_call([&](int) { return dispatch(state, platform, "dashboard_state", "{}"); });

    // The same bodies on the plain file, a connection opened per call as well.
    const auto today = local_today(platform);
    auto open_plain = [&] {
        auto db = sql::Database::open(plain.string(), SQLITE_OPEN_READWRITE);
        if (db) (void)db->exec("PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;");
        return db;
    };
    const double plain_checkout = milliseconds_per_call([&](int round) {
        auto db = open_plain();
        return db && checkout_book(*db, student_of(round), book_of(round), today).has_value();
    });
    const double plain_return = milliseconds_per_call([&](int round) {
        auto db = open_plain();
        return db && return_book(*db, book_of(round), today).has_value();
    });
    const double plain_dashboard = milliseconds_per_call([&](int) {
        auto db = open_plain();
        return db && dashboard_state(*db, format_stored_day(today)).has_value();
    });

    std::printf("  %-16s %12s %12s\n", "per call (ms)", "encrypted", "plain");
    std::printf("  %-16s %12.2f %12.2f\n", "checkout_book", checkout, plain_checkout);
    std::printf("  %-16s %12.2f %12.2f\n", "return_book", give_back, plain_return);
    std::printf("  %-16s %12.2f %12.2f\n", "dashboard_state", dashboard, plain_dashboard);
    std::printf("  (encrypted: through the dispatcher, key derivation, contract check and connection included)\n");

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
