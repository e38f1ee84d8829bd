// The lending desk on a large library (50,000 copies, 2,000 students, 200,000 loans): checkout_book,
// return_book and dashboard_state through the dispatcher, each opening its own encrypted
// connection, beside the same bodies on a plain SQLite file with the same data.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include "app/dispatcher.h"
#include "circulation/checkout.h"
#include "circulation/dashboard.h"
#include "circulation/identify_barcode.h"
#include "circulation/renewal.h"
#include "circulation/return_book.h"
#include "calendar/stored_day.h"
#include "db/connection.h"
#include "db/schema.h"
#include "db/vault_keys.h"

namespace fs = std::filesystem;
using namespace sorvek;

namespace {

constexpr int kRounds = 40;

// Students, books, and 200,000 loans spread over copies, students and five school years as a real
// library's are (loans built in sequence would read neighbouring pages and flatter the figures).
// One loan in fifty is still open, most of those overdue; their copies (SOR45000 on) are lent.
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

double milliseconds(const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) std::fprintf(stderr, "a measured call failed\n");
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    if (!dispatch(state, platform, "return_book", R"({"bookId":"SOR45000"})")) return 1;
    std::printf("  first change with its safety backup: %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - backup_start).count());

    // The loans the rounds make are numbered after the library's 200,000, in round order, in both files.
    auto loan_of = [](int round) { return 200000 + round + 1; };
    auto checkout_args = [&](int round) {
        return "{\"studentId\":" + std::to_string(student_of(round)) + ",\"bookId\":\"" + book_of(round) + "\"}";
    };
    auto renew_args = [&](int round) {
        return "{\"loanId\":" + std::to_string(loan_of(round)) + ",\"studentId\":" + std::to_string(student_of(round)) + "}";
    };
    // The encrypted open alone (key derivation, the first query, the schema contract) and the same
    // bodies on the plain file with a connection opened per call, interleaved round by round with
    // the command so that the machine's other work weighs on all three alike; medians are reported.
    const auto keys = vault_database_keys(platform);
    const auto today = local_today(platform);
    auto open_plain = [&] {
        auto db = sql::Database::open(plain.string(), SQLITE_OPEN_READWRITE);
        if (db) (void)db->exec("PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;");
        return db;
    };
    struct Figures { double ours, plain, open; };
    auto measure = [&](const std::function<bool(int)>& ours, const std::function<bool(sql::Database&, int)>& same) {
        std::vector<double> a, b, c;
        for (int round = 0; round < kRounds; ++round) {
            a.push_back(milliseconds([&] { return ours(round); }));
            b.push_back(milliseconds([&] { auto db = open_plain(); return db && same(*db, round); }));
            c.push_back(milliseconds([&] { return open_database_read_write(encrypted, keys).has_value(); }));
        }
        return Figures{median(a), median(b), median(c)};
    };
    const Figures checkout = measure(
        [&](int round) { return dispatch(state, platform, "checkout_book", checkout_args(round)); },
        [&](sql::Database& db, int round) { return checkout_book(db, student_of(round), book_of(round), today).has_value(); });
    const Figures identify = measure(
        [&](int round) { return dispatch(state, platform, "identify_barcode", "{\"code\":\"" + book_of(round) + "\"}"); },
        [&](sql::Database& db, int round) { return identify_barcode(db, book_of(round)).has_value(); });
    const Figures renew = measure(
        [&](int round) { return dispatch(state, platform, "renew_book", renew_args(round)); },
        [&](sql::Database& db, int round) { return renew_book(db, loan_of(round), student_of(round)).has_value(); });
    const Figures give_back = measure(
        [&](int round) { return dispatch(state, platform, "return_book", "{\"bookId\":\"" + book_of(round) + "\"}"); },
        [&](sql::Database& db, int round) { return return_book(db, book_of(round), today).has_value(); });
    const Figures dashboard = measure(
        [&](int) { return dispatch(state, platform, "dashboard_state", "{}"); },
        [&](sql::Database& db, int) { return dashboard_state(db, format_stored_day(today)).has_value(); });

    std::printf("  %-18s %10s %10s %10s %7s %s\n", "median (ms)", "ours", "plain", "open", "ratio", "goal");
    auto row = [&](const char* name, const Figures& f) {
        std::printf("  %-18s %10.2f %10.2f %10.2f %7.2f %s\n", name, f.ours, f.plain, f.open, f.ours / (f.open + f.plain),
                    "<= 1.2 x (open + plain)");
    };
    row("checkout_book", checkout);
    row("identify_barcode", identify);
    row("renew_book", renew);
    row("return_book", give_back);
    row("dashboard_state", dashboard);
    std::printf("  %-18s %10.2f %10s %10.2f %7.2f %s\n", "dashboard_state", dashboard.ours, "", dashboard.open,
                dashboard.ours / dashboard.open, "<= 2 x open");
    std::printf("  (ours: through the dispatcher, key derivation, contract check and connection included)\n");

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
