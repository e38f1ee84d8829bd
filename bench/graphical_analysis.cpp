// The graphical analysis on a school-size library (50,000 copies in 30 categories, 2,000 students,
// 200,000 loans over five school years): get_graphical_analysis through the dispatcher, with its
// own encrypted connection, beside the same four statements on a plain SQLite copy; and the
// administrator's workbook export.
#include <cstdio>
#include <string>

#include "analytics/graphical_analysis.h"
#include "support/bench_library.h"

using namespace sorvek;
using namespace sorvek::bench;

namespace {

constexpr int kRounds = 15;

// Categories as a catalogue has them: thirty of uneven size, and a few copies without one.
constexpr const char* kCategories = R"sql(
UPDATE Kitaplar SET kategori = CASE WHEN CAST(substr(kitap_id, 4) AS INTEGER) % 97 = 0 THEN NULL
    ELSE 'Tür ' || (CAST(substr(kitap_id, 4) AS INTEGER) * 7 % 30) END;
)sql";

}  // namespace

int main() {
    BenchLibrary library("graphical_analysis", kCategories);
    if (!library.ok()) return 1;
    AppState& state = library.state();
    Platform& platform = library.platform();
    if (!library.sign_in_admin()) return 1;

    const Figures analysis = measure_interleaved(
        kRounds, [&](int) { return dispatch(state, platform, "get_graphical_analysis", "{}"); },
        [&](int) {
            auto db = library.open_plain();
            return db && get_graphical_analysis(*db).has_value();
        },
        [&] { return library.open_encrypted(); });
    std::vector<double> exports;
    for (int round = 0; round < 5; ++round)
        exports.push_back(milliseconds([&] { return dispatch(state, platform, "export_graphical_analysis", "{}"); }));

    print_table_header();
    print_table_row("get_graphical_analysis", analysis, analysis.ours / (analysis.open + analysis.plain),
                    "<= 1.5 x (open + plain)");
    std::printf("  export_graphical_analysis (median of 5): %.1f ms\n", median(exports));
    std::printf("  (ours: through the dispatcher, key derivation, contract check and connection included)\n");
    return 0;
}
