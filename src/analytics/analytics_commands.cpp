/*
 * Wraps the two analysis operations as commands: each opens the selected database, runs the
 * operation on it and turns the outcome into JSON, and the first step that fails ends the command
 * with its own sentence.
 */
#include "analytics/analytics_commands.h"

#include "analytics/analysis_workbook.h"
#include "analytics/graphical_analysis.h"
#include "app/command_answer.h"
#include "app/command_db.h"
#include "books/book_text.h"

namespace sorvek::commands {

Result<Json> get_graphical_analysis(CommandContext& call) {
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    return answer(sorvek::get_graphical_analysis(*db));
}

Result<Json> export_graphical_analysis(CommandContext& call) {
    // Checked before the database is opened; passing the gate also restarts the administrator's
    // idle time.
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    // Looked up for each export and never created: a folder named but missing fails at the save.
    if (!call.platform.downloads_folder) return fail("İndirilenler klasörü bulunamadı.");
    auto downloads = call.platform.downloads_folder();
    if (!downloads) return fail("İndirilenler klasörü bulunamadı.");
    auto written = sorvek::export_graphical_analysis(*db, *downloads);
    if (!written) return fail(std::move(written.error()));
    // The count covers the four series only; the path goes through to_valid_utf8 because JSON text
    // must be UTF-8.
    return Json(std::to_string(written->items) + " analiz satırı Excel dosyasına aktarıldı: " +
                to_valid_utf8(written->path.string()));
}

}  // namespace sorvek::commands
