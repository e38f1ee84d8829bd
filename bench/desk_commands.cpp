// The lending desk on a large library (50,000 copies, 2,000 students, 200,000 loans): checkout_book,
// return_book and dashboard_state through the dispatcher, each opening its own encrypted
// connection, beside the same bodies on a plain SQLite file with the same data.
#include <cstdio>
#include <string>

#include "calendar/stored_day.h"
#include "circulation/checkout.h"
#include "circulation/dashboard.h"
#include "circulation/identify_barcode.h"
#include "circulation/renewal.h"
#include "circulation/return_book.h"
#include "support/bench_library.h"

using namespace sorvek;
using namespace sorvek::bench;

namespace {

constexpr int kRounds = 40;

// The book and student of one round: shelved copies, students spread over the school.
std::string book_of(int round) { return "SOR" + std::to_string(round * 7); }
int student_of(int round) { return round * 13 % 2000 + 1; }

}  // namespace

int main() {
    BenchLibrary library("desk_commands");
    if (!library.ok()) return 1;
    AppState& state = library.state();
    Platform& platform = library.platform();

    // The session's one safety backup, taken by the first change, is left out of the rounds.
    const double first_change = milliseconds([&] { return dispatch(state, platform, "return_book", R"({"bookId":"SOR45000"})"); });
    std::printf("  first change with its safety backup: %.1f ms\n", first_change);

    // The loans the rounds make are numbered after the library's 200,000, in round order, in both files.
    auto loan_of = [](int round) { return 200000 + round + 1; };
    auto checkout_args = [&](int round) {
        return "{\"studentId\":" + std::to_string(student_of(round)) + ",\"bookId\":\"" + book_of(round) + "\"}";
    };
    auto renew_args = [&](int round) {
        return "{\"loanId\":" + std::to_string(loan_of(round)) + ",\"studentId\":" + std::to_string(student_of(round)) + "}";
    };
    // The encrypted open alone (key derivation, the first query, the schema contract) and the same
    // bodies on the plain file with a connection opened per call, interleaved round by round.
    const auto today = local_today(platform);
    auto measure = [&](const std::function<bool(int)>& ours, const std::function<bool(sql::Database&, int)>& same) {
        return measure_interleaved(
            kRounds, ours, [&](int round) { auto db = library.open_plain(); return db && same(*db, round); },
            [&] { return library.open_encrypted(); });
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

    print_table_header();
    const std::string goal = "<= 1.2 x (open + plain)";
    auto row = [&](const char* name, const Figures& f) { print_table_row(name, f, f.ours / (f.open + f.plain), goal); };
    row("checkout_book", checkout);
    row("identify_barcode", identify);
    row("renew_book", renew);
    row("return_book", give_back);
    row("dashboard_state", dashboard);
    print_table_row("dashboard_state (open alone)", dashboard, dashboard.ours / dashboard.open, "<= 2 x open");
    std::printf("  (ours: through the dispatcher, key derivation, contract check and connection included)\n");
    return 0;
}
