/*
 * Connects incoming commands to the leaderboard, season and certificate operations. A command
 * passes its guards, opens the selected database read-only or read-write, calls the operation and
 * returns its result as JSON; the first step that fails ends it with that step's error. Closing a
 * season takes two commands: the preparing one returns a fingerprint, and the reset expects it
 * back together with the PDF.
 */
#include "game/game_commands.h"

#include "app/command_answer.h"
#include "app/command_db.h"
#include "common/unicode_text.h"
#include "db/database_info.h"
#include "game/certificates.h"
#include "game/leaderboard.h"
#include "game/season_archive.h"
#include "game/season_reset.h"
#include "platform/launcher.h"

namespace sorvek {

namespace {

constexpr const char* kNoDownloads = "İndirilenler klasörü bulunamadı.";

// A platform without this function and a lookup that fails give the same message; the lookup's own
// error is not passed on.
Result<std::filesystem::path> downloads_folder(CommandContext& call) {
    if (!call.platform.downloads_folder) return fail(kNoDownloads);
    auto folder = call.platform.downloads_folder();
    if (!folder) return fail(kNoDownloads);
    return folder;
}

// Uses the platform's clock when one is set. The season close needs it only for the milliseconds
// in the PDF's file name; the closing day comes from command_today_text.
std::chrono::system_clock::time_point wall_now(CommandContext& call) {
    return call.platform.wall_now ? call.platform.wall_now() : std::chrono::system_clock::now();
}

// okul_adi when it has a row with a value, even a blank one; cloud_okul_adi only when okul_adi has
// none. A blank choice is refused, so the page names where the school is set.
Result<std::string> certificate_school_name(sql::Database& db) {
    auto local = read_system_setting(db, "okul_adi");
    if (!local) return fail(local.error());
    // Read even when okul_adi has a value, so a failure here ends the call in either case.
    auto cloud = read_system_setting(db, "cloud_okul_adi");
    if (!cloud) return fail(cloud.error());
    const auto& chosen = *local ? *local : *cloud;
    if (!chosen || trim_unicode_whitespace(*chosen).empty()) {
        return fail("Sertifika için Ayarlar bölümünde okul adı tanımlanmalıdır.");
    }
    return *chosen;
}

}  // namespace

Result<GamificationFileResult> run_season_reset(CommandContext& call, std::string_view confirmation,
                                                std::string_view fingerprint, std::span<const std::uint8_t> pdf) {
    // Surrounding whitespace is forgiven, but the letters must match exactly, capitals and Turkish
    // dots included.
    if (trim_unicode_whitespace(confirmation) != "ARŞİVLE") return fail("Sezonu kapatmak için ARŞİVLE yazılmalıdır.");
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto path = selected_database_path(call.state);
    if (!path) return fail(path.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    auto downloads = downloads_folder(call);
    if (!downloads) return fail(downloads.error());
    // The day and the path text are part of the fingerprint, so both must be formed as in
    // prepare_gamification_season_pdf. An archive prepared on one day does not match on the next.
    return reset_gamification_season(*db, command_today_text(call), *downloads, fingerprint, pdf,
                                     path_as_text(*path), wall_now(call));
}

namespace commands {

Result<Json> get_leaderboard(CommandContext& call) {
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    // The qualifier is needed: inside this namespace the bare name finds the command itself.
    auto rows = sorvek::get_leaderboard(*db);
    if (!rows) return fail(std::move(rows.error()));
    return to_json(*rows);
}

Result<Json> prepare_gamification_season_pdf(CommandContext& call) {
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto path = selected_database_path(call.state);
    if (!path) return fail(path.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    return answer(sorvek::prepare_gamification_season_pdf(*db, command_today_text(call), path_as_text(*path)));
}

// The arguments are read before the guards run, so a missing one is reported ahead of a wrong
// confirmation word or session.
Result<Json> reset_gamification_season(CommandContext& call) {
    auto confirmation = call.args.text("confirmation");
    if (!confirmation) return fail(confirmation.error());
    auto fingerprint = call.args.text("fingerprint");
    if (!fingerprint) return fail(fingerprint.error());
    auto pdf = call.args.bytes("pdfBytes");
    if (!pdf) return fail(pdf.error());
    return answer(run_season_reset(call, *confirmation, *fingerprint, *pdf));
}

Result<Json> create_certificates(CommandContext& call) {
    // Checked before the database is opened, so a refused call gets no read-write connection.
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    auto school = certificate_school_name(*db);
    if (!school) return fail(school.error());
    auto downloads = downloads_folder(call);
    if (!downloads) return fail(downloads.error());
    auto result = sorvek::create_certificates(*db, *school, command_today(call), *downloads);
    if (!result) return fail(std::move(result.error()));
    // Opening the page is a courtesy: a handler that cannot start changes nothing of the answer.
    if (call.platform.launcher) (void)call.platform.launcher->open(result->path);
    return to_json(*result);
}

}  // namespace commands

}  // namespace sorvek
