// Discipline and the WhatsApp reminders on the school-size library (2,000 students, 200,000 loans
// of which 4,000 are open and overdue), with guardian phones, debts and 50,000 discipline register
// rows added: get_whatsapp_notifications, get_discipline_history of the whole school and
// apply_discipline through the dispatcher, each opening its own encrypted connection, beside the
// same bodies on the plain SQLite copy.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "circulation/discipline.h"
#include "circulation/discipline_history.h"
#include "circulation/whatsapp.h"
#include "support/bench_library.h"

using namespace sorvek;
using namespace sorvek::bench;

namespace {

constexpr int kRounds = 20;

// Two students in three with a guardian's phone, every one in debt; register rows are spread over
// the students and five years, two kinds of rows as the desk and the administrator write them.
constexpr const char* kDisciplineRows = R"sql(
BEGIN;
UPDATE Ogrenciler SET veli_telefon = CASE WHEN ogrenci_id % 3 = 0 THEN NULL ELSE '0555 000 ' || printf('%04d', ogrenci_id) END,
       ceza_borcu = 1000000, xp = 5000;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)
INSERT INTO DisiplinKayitlari (ogrenci_id, islem_tarihi, islem_tipi, aciklama, xp_degeri, tl_degeri)
SELECT (i * 7907) % 2000 + 1, date('2020-09-01', '+' || ((i * 613) % 1825) || ' days') || ' 00:00:00',
       CASE WHEN i % 4 = 0 THEN 'Ödeme Alındı' ELSE 'Otomatik Ceza' END, 'Kayıt ' || i, 0, 2.5 FROM n;
COMMIT;
)sql";

}  // namespace

int main() {
    BenchLibrary library("discipline_commands", kDisciplineRows);
    if (!library.ok()) return 1;
    AppState& state = library.state();
    Platform& platform = library.platform();
    if (!library.sign_in_admin()) return 1;
    // The session's one safety backup, taken by the first change, is left out of the rounds.
    if (!dispatch(state, platform, "apply_discipline", R"({"studentId":1,"input":[1,0,0,""]})")) return 1;

    const auto today = local_today(platform);
    auto measure = [&](const std::function<bool(int)>& ours, const std::function<bool(sql::Database&, int)>& same) {
        return measure_interleaved(
            kRounds, ours, [&](int round) { auto db = library.open_plain(); return db && same(*db, round); },
            [&] { return library.open_encrypted(); });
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
    print_table_header();
    for (const auto& [name, f] : {std::pair{"get_whatsapp_notifications", reminders},
                                  std::pair{"get_discipline_history", history}, std::pair{"apply_discipline", discipline}})
        print_table_row(name, f, f.ours / (f.open + f.plain), "<= 1.2 x (open + plain)");
    std::printf("  (ours: through the dispatcher, key derivation, contract check and connection included)\n");
    return 0;
}
