/*
 * Joins the commands of the reports screen to the functions that do the work. A command reads its
 * arguments, checks the session where one is required, gets its connection or folder, calls the
 * function of the same name in the outer namespace and wraps what comes back. Each step returns
 * its own error at once, so the order of the steps decides which sentence the user sees when
 * several things are wrong. Connections are opened for one command and are read-only.
 */
#include "reports/report_commands.h"

#include "settings/school_name.h"

#include "app/command_answer.h"
#include "app/command_db.h"
#include "books/book_text.h"
#include "reports/loan_history.h"
#include "reports/report_export.h"
#include "reports/report_tables.h"

namespace sorvek::commands {

namespace {

// The Downloads folder as the machine names it, looked up for each command and never created.
Result<std::filesystem::path> downloads_folder(CommandContext& call) {
    // The lookup may be unset in the platform record; that is answered as a missing folder instead
    // of being called.
    if (!call.platform.downloads_folder) return fail("İndirilenler klasörü bulunamadı.");
    return call.platform.downloads_folder();
}

// Reports read large parts of the loan, book and student tables in an order that revisits pages;
// every page read from the encrypted file is decrypted again, so the connection keeps up to 64 MB
// of them for the one query instead of SQLite's default 2 MB.
constexpr const char* kLargeReadCache = "PRAGMA cache_size = -65536;";

Result<sql::Database> open_for_large_read(CommandContext& call) {
    auto db = open_selected_read_only(call);
    if (db) (void)db->exec(kLargeReadCache);
    return db;
}

}  // namespace

Result<Json> get_report(CommandContext& call) {
    auto kind = call.args.text("kind");
    if (!kind) return fail(kind.error());
    // The kind has to be read before the session check, because it decides whether there is one.
    if (*kind == "discipline") {
        if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    }
    auto db = open_for_large_read(call);
    if (!db) return fail(db.error());
    // The qualification is needed: inside this namespace the plain name finds the command itself
    // and hides the function that builds the report.
    return answer(sorvek::get_report(*db, *kind, command_today_text(call)));
}

Result<Json> export_report(CommandContext& call) {
    auto kind = call.args.text("kind");
    if (!kind) return fail(kind.error());
    auto start = call.args.text("startDate");
    if (!start) return fail(start.error());
    auto end = call.args.text("endDate");
    if (!end) return fail(end.error());
    // The arguments come before the session, so a call that lacks one is told so even when no
    // administrator is signed in.
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_for_large_read(call);
    if (!db) return fail(db.error());
    auto folder = downloads_folder(call);
    if (!folder) return fail(folder.error());
    auto exported = sorvek::export_report(*db, *kind, *start, *end, *folder, command_today_text(call));
    if (!exported) return fail(exported.error());
    return Json(export_report_answer(*exported));
}

Result<Json> prepare_loan_history_pdf(CommandContext& call) {
    auto start = call.args.text("startDate");
    if (!start) return fail(start.error());
    auto end = call.args.text("endDate");
    if (!end) return fail(end.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_for_large_read(call);
    if (!db) return fail(db.error());
    auto rows = sorvek::prepare_loan_history_pdf(*db, *start, *end);
    if (!rows) return fail(rows.error());
    // Read over the same connection and after the movements, so a refused date range is reported
    // before any trouble with the school name.
    auto school = document_school_name(*db);
    if (!school) return fail(school.error());
    // Filled by position: school name, start, end, creation day, rows. The first four are all
    // strings, so the compiler would not notice two of them swapped.
    LoanHistory history{std::move(*school), *start, *end, command_today_text(call), std::move(*rows)};
    return to_json(history);
}

Result<Json> save_loan_history_pdf(CommandContext& call) {
    auto start = call.args.text("startDate");
    if (!start) return fail(start.error());
    auto end = call.args.text("endDate");
    if (!end) return fail(end.error());
    auto bytes = call.args.bytes("pdfBytes");
    if (!bytes) return fail(bytes.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    if (auto path = selected_database_path(call.state); !path) return fail(path.error());
    auto folder = downloads_folder(call);
    if (!folder) return fail(folder.error());
    // The platform may bring its own clock; without one the system clock is used. The time ends up
    // in the file name.
    const auto now = call.platform.wall_now ? call.platform.wall_now() : std::chrono::system_clock::now();
    auto saved = sorvek::save_loan_history_pdf(*folder, *start, *end, *bytes, now);
    if (!saved) return fail(saved.error());
    // JSON text has to be UTF-8, while a path on Linux may hold other bytes, so it is converted
    // for the answer; the file keeps its real name.
    return Json("PDF dosyası kaydedildi: " + to_valid_utf8(saved->string()));
}

}  // namespace sorvek::commands
