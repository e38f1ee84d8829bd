// Inventory counting on a large library (50,000 copies) with an open count of 30,000 scans: a
// scan, the state, and the state with the review (every item and the fingerprint) through the
// dispatcher, each opening its own encrypted connection, beside the same bodies (the same
// statements and SHA-256) on a plain SQLite file; then the spreadsheet of the 20,000 books not
// found.
#include <cstdio>
#include <string>

#include "db/connection.h"
#include "inventory/inventory_actions.h"
#include "inventory/inventory_report.h"
#include "support/bench_library.h"

using namespace sorvek;
using namespace sorvek::bench;

namespace {

constexpr int kRounds = 40;  // scans 29,960 … 29,999
constexpr int kExportRounds = 7;

// The first copies are scanned, in a random order as shelves are walked; the measured scans bring
// the count to 30,000 scans and leave 20,000 books not found for the export.
constexpr const char* kScansScript = R"sql(
BEGIN;
INSERT INTO SorvekInventoryScan(session_id,book_key,barcode,isbn,title,author,shelf,status)
SELECT S.id, I.uid, K.kitap_id, COALESCE(K.isbn,''), K.kitap_adi, COALESCE(K.yazar,''), COALESCE(K.raf_no,''),
       CASE K.durum WHEN 'OduncVerildi' THEN 'Ödünçte' ELSE COALESCE(K.durum,'Rafta') END
FROM Kitaplar K JOIN SorvekInventoryIdentity I ON I.book_id = K.kitap_id, SorvekInventorySession S
WHERE S.status = 'OPEN' AND CAST(substr(K.kitap_id, 4) AS INTEGER) < 29960 ORDER BY random();
UPDATE SorvekInventorySession SET revision = 29960 WHERE status = 'OPEN';
COMMIT;
)sql";

auto real_now() {
    return std::function<std::chrono::system_clock::time_point()>([] { return std::chrono::system_clock::now(); });
}

struct Count {
    std::string id;
    std::int64_t revision = 0;
};

Count count_of(const Json& state) {
    return Count{state["session"]["id"].get<std::string>(), state["session"]["revision"].get<std::int64_t>()};
}

std::string scan_data(const Count& count, int round) {
    Json data = {{"session", count.id}, {"revision", count.revision}, {"barcode", "SOR" + std::to_string(29960 + round)}};
    return data.dump();
}

}  // namespace

int main() {
    BenchLibrary library("inventory");
    if (!library.ok()) return 1;
    AppState& state = library.state();
    Platform& platform = library.platform();
    if (!library.sign_in_admin()) return 1;

    // Both files: the first start (tables, triggers, 50,000 keys), then 30,000 scans.
    Count ours_count, plain_count;
    {
        std::string reply;
        const double started = milliseconds([&] {
            return dispatch(state, platform, "inventory_request", R"({"action":"start","data":{"name":"Yıl sonu"}})", &reply);
        });
        std::printf("  first start with its safety backup and 50,000 identity keys: %.1f ms\n", started);
        auto encrypted = open_with_database_key(library.encrypted(), OpenMode::read_write, *platform.compatibility_key);
        if (!encrypted || !encrypted->exec(kScansScript)) return 1;
        auto plain = library.open_plain();
        if (!plain) return 1;
        auto plain_start = inventory_request(*plain, "start", Json{{"name", "Yıl sonu"}}, real_now());
        if (!plain_start || !plain->exec(kScansScript)) return 1;
        ours_count = count_of(Json::parse(reply));
        ours_count.revision = 29960;
        plain_count = count_of(*plain_start);
        plain_count.revision = 29960;
    }

    auto measure = [&](const std::function<bool(int)>& ours, const std::function<bool(sql::Database&, int)>& same,
                       int rounds = kRounds) {
        return measure_interleaved(
            rounds, ours, [&](int round) { auto db = library.open_plain(); return db && same(*db, round); },
            [&] { return library.open_encrypted(); });
    };

    // A scan: each round counts the next copy, with the revision the last answer gave.
    const Figures scan = measure(
        [&](int round) {
            std::string reply;
            Json args = {{"action", "scan"}, {"data", Json::parse(scan_data(ours_count, round))}};
            if (!dispatch(state, platform, "inventory_request", args.dump(), &reply)) return false;
            ours_count = count_of(Json::parse(reply));
            return true;
        },
        [&](sql::Database& db, int round) {
            auto answer = inventory_request(db, "scan", Json::parse(scan_data(plain_count, round)), real_now());
            if (!answer) return false;
            plain_count = count_of(*answer);
            return true;
        });
    const Figures show = measure(
        [&](int) { return dispatch(state, platform, "inventory_request", R"({"action":"state","data":{}})"); },
        [&](sql::Database& db, int) { return inventory_request(db, "state", Json::object(), real_now()).has_value(); });
    const Figures review = measure(
        [&](int) {
            return dispatch(state, platform, "inventory_request", R"({"action":"state","data":{"preview":true}})");
        },
        [&](sql::Database& db, int) {
            return inventory_request(db, "state", Json{{"preview", true}}, real_now()).has_value();
        });

    // The spreadsheet of the 20,000 books not found.
    const std::filesystem::path plain_folder = library.root() / "plain-downloads";
    std::filesystem::create_directories(plain_folder);
    const Figures exported = measure(
        [&](int) {
            return dispatch(state, platform, "export_inventory_xlsx", Json{{"session", ours_count.id}}.dump());
        },
        [&](sql::Database& db, int) {
            return export_inventory_xlsx(db, plain_count.id, plain_folder, std::chrono::system_clock::now()).has_value();
        },
        kExportRounds);

    print_table_header();
    auto row = [&](const char* name, const Figures& f, const char* goal) {
        print_table_row(name, f, f.ours / (f.open + f.plain), goal);
    };
    row("inventory_request scan", scan, "<= 1.2 x (open + plain)");
    row("inventory_request state", show, "-");
    row("state with preview", review, "<= 1.5 x (open + plain)");
    row("export_inventory_xlsx 20k", exported, "-");
    std::printf("  (ours: through the dispatcher, key derivation, contract check and connection included;\n"
                "   50,000 copies, an open count of 30,000 scans, 20,000 missing books exported)\n");
    return 0;
}
