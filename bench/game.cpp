// The reading game on a school-size library (2,000 students with counters and two badges each,
// 200,000 loans): get_leaderboard and prepare_gamification_season_pdf through the dispatcher beside
// the same bodies on a plain SQLite copy; the season close with a 25,000,000-byte PDF; the
// certificates of 2,000 students × 2 badges.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_args.h"
#include "app/dispatcher.h"
#include "game/certificates.h"
#include "game/gamification_file_result.h"
#include "game/leaderboard.h"
#include "game/season_archive.h"
#include "game/season_reset.h"
#include "support/bench_library.h"

using namespace sorvek;
using namespace sorvek::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 30;
constexpr int kResetRounds = 7;
constexpr int kCertificateRounds = 7;

// Every student has read something this season: counters spread so that ranks are not all ties.
constexpr const char* kCounters = R"sql(
UPDATE Ogrenciler SET okunan_kitap_sayisi = 12 + ogrenci_id % 37, xp = 600 + (ogrenci_id * 7919) % 2500,
       rozetler = 'Bronz Okur, Gümüş Okur', basilan_sertifikalar = '';
UPDATE SistemAyarlari SET ayar_degeri = 'Atatürk Ortaokulu' WHERE ayar_adi = 'okul_adi';
)sql";

// Run on the encrypted library and on the plain copy alike, so both sides work on the same
// figures. The values follow from the student number alone: student 1 gets 12 + 1 = 13 books and
// 600 + 7919 % 2500 = 1019 xp, and student 37 falls back to 12 books. It also empties the printed
// list, and gives false when the script fails.
bool restore_counters(sql::Database& db) { return db.exec(kCounters).has_value(); }

// A folder that does not exist gives an empty iteration, so calling this before anything was
// written does nothing. A file that cannot be removed is passed over and the loop goes on.
void empty_folder(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove(entry.path(), error);
}

// A call with its arguments already decoded: the byte list's own decoding is timed by decode_byte_list.
bool dispatch_decoded(AppState& state, Platform& platform, const std::string& name, CommandArgs args,
                      std::string* reply = nullptr) {
    // Starts as false, so a call whose callback never ran counts as failed. The callback writes
    // into these locals by reference and they are read right after the call, so the answer has to
    // arrive before dispatch_command returns.
    bool ok = false;
    std::string answer;
    dispatch_command(state, platform, CommandCall{name, std::move(args), [&](bool answered_ok, std::string json) {
                                                      ok = answered_ok;
                                                      answer = std::move(json);
                                                  }});
    if (!ok) std::fprintf(stderr, "%s: %s\n", name.c_str(), answer.c_str());
    // The move comes after the error print, which still needs the text. The caller gets the answer
    // on failure too.
    if (reply) *reply = std::move(answer);
    return ok;
}

std::string fingerprint_of(const std::string& archive_reply) {
    return Json::parse(archive_reply)["fingerprint"].get<std::string>();
}

}  // namespace

int main() {
    BenchLibrary library("game", kCounters);
    if (!library.ok()) return 1;
    AppState& state = library.state();
    Platform& platform = library.platform();
    if (!library.sign_in_admin()) return 1;
    const fs::path downloads = library.root() / "Downloads";
    // Opens a new writable connection at each call, or gives an empty optional. The callers hold
    // it inside an if statement, so it is gone before the timed command opens its own.
    auto encrypted = [&] {
        auto db = open_with_database_key(library.encrypted(), OpenMode::read_write, *platform.compatibility_key);
        return db ? std::optional<sql::Database>(std::move(*db)) : std::nullopt;
    };
    // Stays open for the whole run and serves the untimed preparation. The timed plain bodies open
    // a connection of their own, because the dispatcher's side pays for one as well.
    auto plain = library.open_plain();
    if (!plain) return 1;

    std::string today;
    std::string reply;
    // This first archive is made only to learn the closing date. The plain bodies are then given
    // the same date as the command reported.
    if (!dispatch(state, platform, "prepare_gamification_season_pdf", "{}", &reply)) return 1;
    today = Json::parse(reply)["closedOn"].get<std::string>();
    const std::string plain_path = path_as_text(library.plain());

    // The session's one safety backup, taken by the first change, is left out of the rounds.
    const double first_change = milliseconds([&] { return dispatch(state, platform, "create_certificates", "{}"); });
    std::printf("  first change with its safety backup: %.1f ms\n", first_change);
    // Undoes what the untimed first change left behind, the printed lists in the library and the
    // files in Downloads, before the first measured round.
    if (auto db = encrypted(); !db || !restore_counters(*db)) return 1;
    empty_folder(downloads);

    // Timed as a figure of its own. The ratios at the end divide by open + plain, so the price of
    // an encrypted connection is not counted against the command.
    auto open = [&] { return library.open_encrypted(); };
    const Figures leaderboard = measure_interleaved(
        kRounds, [&](int) { return dispatch(state, platform, "get_leaderboard", "{}"); },
        [&](int) { auto db = library.open_plain(); return db && get_leaderboard(*db).has_value(); }, open);
    const Figures archive = measure_interleaved(
        kRounds, [&](int) { return dispatch(state, platform, "prepare_gamification_season_pdf", "{}"); },
        [&](int) {
            auto db = library.open_plain();
            return db && prepare_gamification_season_pdf(*db, today, plain_path).has_value();
        },
        open);

    // The close: each round restores the counters and prepares the archive outside the timing.
    std::vector<std::uint8_t> pdf(kSeasonPdfMaxBytes, '.');
    // A buffer of dots with a PDF's first line and end marker laid over it. The lengths 9 and 6
    // leave out the terminating zero of each literal, so the marker ends exactly on the last byte.
    std::memcpy(pdf.data(), "%PDF-1.7\n", 9);
    std::memcpy(pdf.data() + pdf.size() - 6, "%%EOF\n", 6);
    std::vector<double> ours, base, opened;
    for (int round = 0; round < kResetRounds; ++round) {
        if (auto db = encrypted(); !db || !restore_counters(*db)) return 1;
        // Asked again in each round, after the counters are restored, so that the fingerprint sent
        // with the close belongs to the state the close will find.
        if (!dispatch(state, platform, "prepare_gamification_season_pdf", "{}", &reply)) return 1;
        CommandArgs args;
        // As the message parser leaves a streamed list: a null in the tree, the bytes beside it.
        args.object = Json{{"confirmation", "ARŞİVLE"}, {"fingerprint", fingerprint_of(reply)}, {"pdfBytes", nullptr}};
        // The 25,000,000 bytes are copied here, outside the timing. The arguments are moved into
        // the call below and are spent afterwards, which is why each round builds them anew.
        args.byte_lists["pdfBytes"].bytes = pdf;
        ours.push_back(milliseconds([&] { return dispatch_decoded(state, platform, "reset_gamification_season", std::move(args)); }));

        if (!restore_counters(*plain)) return 1;
        // The plain copy needs a fingerprint from its own archive, since it is a separate database
        // with its own path.
        auto plain_archive = prepare_gamification_season_pdf(*plain, today, plain_path);
        if (!plain_archive) return 1;
        base.push_back(milliseconds([&] {
            auto db = library.open_plain();
            return db && reset_gamification_season(*db, today, downloads, plain_archive->fingerprint, pdf, plain_path,
                                                   std::chrono::system_clock::now() + std::chrono::hours(1))
                             .has_value();
        }));
        opened.push_back(milliseconds(open));
        // The plain close is given this folder as well, so it is emptied only once both sides have
        // run.
        empty_folder(downloads);
    }
    const Figures reset{median(ours), median(base), median(opened)};

    // The certificates: 4,000 pages' worth for 2,000 students, the printed lists cleared between rounds.
    ours.clear();
    // The three lists are shared with the reset rounds. Left filled, they would put 7 reset times
    // beside the 7 certificate times and spoil each median.
    base.clear();
    opened.clear();
    if (auto db = encrypted(); !db || !restore_counters(*db)) return 1;
    if (!restore_counters(*plain)) return 1;
    for (int round = 0; round < kCertificateRounds; ++round) {
        // The counters set before the loop stay as they are. Only the printed lists are emptied,
        // on both sides and before each timing starts.
        if (auto db = encrypted(); !db || !db->exec("UPDATE Ogrenciler SET basilan_sertifikalar = ''")) return 1;
        ours.push_back(milliseconds([&] { return dispatch(state, platform, "create_certificates", "{}", &reply); }));
        if (!plain->exec("UPDATE Ogrenciler SET basilan_sertifikalar = ''")) return 1;
        base.push_back(milliseconds([&] {
            auto db = library.open_plain();
            return db && create_certificates(*db, "Atatürk Ortaokulu", local_today(platform), downloads).has_value();
        }));
        opened.push_back(milliseconds(open));
        empty_folder(downloads);
    }
    const Figures certificates{median(ours), median(base), median(opened)};
    // Holds the answer of the last round, so the counts printed below are those of a single run
    // and not a sum over the rounds.
    const auto answer = Json::parse(reply);

    print_table_header();
    // With open at 20 ms, plain at 10 ms and ours at 36 ms the ratio is 36 / 30 = 1.2. The goal is
    // only text in the table: a missed one does not change the exit code.
    print_table_row("get_leaderboard", leaderboard, leaderboard.ours / (leaderboard.open + leaderboard.plain),
                    "<= 1.5 x (open + plain)");
    print_table_row("prepare_gamification_season", archive, archive.ours / (archive.open + archive.plain),
                    "<= 1.5 x (open + plain + hash)");
    print_table_row("reset (25,000,000 B PDF)", reset, reset.ours / (reset.open + reset.plain),
                    "<= 1.2 x (open + plain + write/fsync/read)");
    // This row shows seconds, not a ratio: 850 ms is printed as 0.85.
    print_table_row("create_certificates", certificates, certificates.ours / 1000.0, "<= 1 s");
    std::printf("  certificates: %s students, %s pages\n", answer["studentCount"].dump().c_str(),
                answer["itemCount"].dump().c_str());
    std::printf("  (ours: through the dispatcher with its own encrypted connection; the reset's byte list is handed\n"
                "   over decoded, its decoding is timed by decode_byte_list; plain includes the same hash and file work)\n");
    return 0;
}
