/*
 * Exposes the counting functions as application commands. Each command reads its arguments,
 * requires an admin session, then opens the selected database or at least checks that one is
 * selected, and passes the work to the function of the same name in sorvek. The first error ends
 * the command and is returned unchanged. The platform supplies the clock and the downloads folder.
 */
#include "inventory/inventory_commands.h"

#include "app/command_db.h"
#include "books/book_text.h"
#include "inventory/inventory_actions.h"
#include "inventory/inventory_pdf.h"
#include "inventory/inventory_report.h"

namespace sorvek::commands {

namespace {

// A clock set on the platform takes precedence over the system clock. The caller gets a function,
// so the time is read when it is called and not here.
std::function<std::chrono::system_clock::time_point()> wall_clock(const Platform& platform) {
    if (platform.wall_now) return platform.wall_now;
    return [] { return std::chrono::system_clock::now(); };
}

// A platform without this function and one that finds no folder give the same error.
Result<std::filesystem::path> downloads_folder(const Platform& platform) {
    if (!platform.downloads_folder) return fail("İndirilenler klasörü bulunamadı.");
    auto folder = platform.downloads_folder();
    if (!folder) return fail("İndirilenler klasörü bulunamadı.");
    return folder;
}

}  // namespace

Result<Json> inventory_request(CommandContext& call) {
    auto action = call.args.text("action");
    if (!action) return fail(action.error());
    auto data = call.args.json_value("data");
    if (!data) return fail(data.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    // Only the exact action "state" reads without the safety backup; every other text, one the
    // body will refuse included, is treated as a change.
    auto db = *action == "state" ? open_selected_read_only(call) : open_selected_read_write(call);
    if (!db) return fail(db.error());
    // The qualification is needed: a plain inventory_request would find the command itself, which
    // takes a CommandContext.
    auto state = sorvek::inventory_request(*db, *action, *data, wall_clock(call.platform));
    if (!state) return fail(state.error());
    (*state)["canWrite"] = true;
    return state;
}

Result<Json> inventory_report(CommandContext& call) {
    auto session = call.args.text("session");
    if (!session) return fail(session.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    // A report only reads, so it does not go through the read-write opening that makes the safety
    // backup.
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    auto report = sorvek::inventory_report(*db, *session);
    if (!report) return fail(report.error());
    return to_json(*report);
}

Result<Json> export_inventory_xlsx(CommandContext& call) {
    auto session = call.args.text("session");
    if (!session) return fail(session.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    // Checked ahead of the folder, so with no database selected that error is reported even if the
    // folder is missing too.
    if (auto path = selected_database_path(call.state); !path) return fail(path.error());
    // The folder is found before the database is opened, and never created.
    auto downloads = downloads_folder(call.platform);
    if (!downloads) return fail(downloads.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    auto written = sorvek::export_inventory_xlsx(*db, *session, *downloads, wall_clock(call.platform)());
    if (!written) return fail(written.error());
    // A path may hold bytes that are not valid UTF-8, which JSON text cannot carry, so the message
    // gets a converted copy.
    return Json("Excel dosyası kaydedildi: " + to_valid_utf8(written->string()));
}

Result<Json> save_inventory_pdf(CommandContext& call) {
    auto bytes = call.args.bytes("bytes");
    if (!bytes) return fail(bytes.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    // A database must be selected, although the file does not go near it.
    if (auto path = selected_database_path(call.state); !path) return fail(path.error());
    // The folder goes in as a Result, unlike in the Excel export, so a missing folder is left for
    // save_inventory_pdf to handle.
    auto saved = sorvek::save_inventory_pdf(*bytes, downloads_folder(call.platform), wall_clock(call.platform)());
    if (!saved) return fail(saved.error());
    return Json("PDF dosyası kaydedildi: " + to_valid_utf8(saved->string()));
}

}  // namespace sorvek::commands
