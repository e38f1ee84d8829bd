// Discipline and the WhatsApp reminders on a large library (2,000 students, 200,000 loans of
// which 5,000 are open and due, 50,000 discipline register rows): get_whatsapp_notifications,
// get_discipline_history of the whole school and apply_discipline through the dispatcher, each
// opening its own encrypted connection, beside the same bodies on a plain SQLite file.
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
#include "circulation/discipline.h"
#include "circulation/discipline_history.h"
#include "circulation/whatsapp.h"
#include "db/connection.h"
#include "db/schema.h"
#include "db/vault_keys.h"

namespace fs = std::filesystem;
using namespace sorvek;

namespace {

constexpr int kRounds = 20;

// One loan in forty is still open, every one of them past its due day; register rows are spread
// over the students and five years, two kinds of rows as the desk and the administrator write them.
constexpr const char* kLibraryScript = R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif, veli_telefon, ceza_borcu, xp)
SELECT i, CAST(1000 + i AS TEXT), 'Ad' || i, 'Soyad' || i, (9 + i % 4) || '-' || char(65 + i % 5),
       CASE WHEN i % 3 = 0 THEN NULL ELSE '0555 000 ' || printf('%04d', i) END, 1000000, 5000 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)
INSERT INTO Kitaplar (kitap_id, kitap_adi, durum) SELECT 'SOR' || i, 'Kitap ' || i, 'Rafta' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999),
     l(i, open, day) AS (SELECT i, i % 40 = 0, (i * 31337) % 1825 FROM n)
INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi)
SELECT 'SOR' || ((i * 7919) % 50000), (i * 104729) % 1999 + 1, date('2020-09-01', '+' || day || ' days'),
       date('2020-09-01', '+' || (day + 15) || ' days'),
       CASE WHEN open THEN NULL ELSE date('2020-09-01', '+' || (day + 10) || ' days') END FROM l;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)
INSERT INTO DisiplinKayitlari (ogrenci_id, islem_tarihi, islem_tipi, aciklama, xp_degeri, tl_degeri)
SELECT (i * 7907) % 2000 + 1, date('2020-09-01', '+' || ((i * 613) % 1825) || ' days') || ' 00:00:00',
       CASE WHEN i % 4 = 0 THEN 'Ödeme Alındı' ELSE 'Otomatik Ceza' END, 'Kayıt ' || i, 0, 2.5 FROM n;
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
    {
        auto db = open_with_database_key(encrypted, OpenMode::create, *platform.compatibility_key);
        if (!db || !build_library(*db)) return 1;
        auto plain_db = sql::Database::open(plain.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!plain_db || !build_library(*plain_db)) return 1;
    }

    AppState state;
    if (auto active = activate_database(state, platform, encrypted); !active) {
        std::fprintf(stderr, "%s\n", active.error().c_str());
        return 1;
    }
    {
        auto slot = state.admin_session.lock();
        if (!slot) return 1;
        start_admin_session(state, *slot);
    }
    // The session's one safety backup, taken by the first change, is left out of the rounds.
    if (!dispatch(state, platform, "apply_discipline", R"({"studentId":1,"input":[1,0,0,""]})")) return 1;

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
    std::size_t listed = 0;
    const Figures reminders = measure(
        [&](int) { return dispatch(state, platform, "get_whatsapp_notifications", "{}"); },
        [&](sql::Database& db, int) {
            auto list = get_whatsapp_notifications(db, today);
            if (list) listed = list->size();
            return list.has_value();
        });
    const Figures history = measure(
        [&](int) { return dispatch(state, platform, "get_discipline_history", "{}"); },
        [&](sql::Database& db, int) { return get_discipline_history(db, std::nullopt).has_value(); });
    const DisciplineInput payment{1, 0, 0, ""};
    const Figures discipline = measure(
        [&](int round) {
            return dispatch(state, platform, "apply_discipline",
                            "{\"studentId\":" + std::to_string(round % 2000 + 1) + ",\"input\":[1,0,0,\"\"]}");
        },
        [&](sql::Database& db, int round) { return apply_discipline(db, round % 2000 + 1, payment, today).has_value(); });

    std::printf("discipline_commands: %zu reminders listed\n", listed);
    std::printf("  %-28s %10s %10s %10s %7s %s\n", "median (ms)", "ours", "plain", "open", "ratio", "goal");
    auto row = [&](const char* name, const Figures& f) {
        std::printf("  %-28s %10.2f %10.2f %10.2f %7.2f %s\n", name, f.ours, f.plain, f.open, f.ours / (f.open + f.plain),
                    "<= 1.2 x (open + plain)");
    };
    row("get_whatsapp_notifications", reminders);
    row("get_discipline_history", history);
    row("apply_discipline", discipline);
    std::printf("  (ours: through the dispatcher, key derivation, contract check and connection included)\n");

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
