#include "books/book_import_commands.h"

#include <memory>

#include "app/command_db.h"
#include "books/book_import.h"
#include "books/inventory_numbers.h"
#include "db/connection.h"
#include "db/vault_keys.h"
#include "import/book_sheet_reader.h"

namespace sorvek::commands {

Result<Json> preview_book_import(CommandContext& call) {
    auto path = call.args.text("path");
    if (!path) return fail(path.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto database = selected_database_path(call.state);
    if (!database) return fail(database.error());
    // The file is read before the database is opened: an unreadable file costs no connection.
    auto rows = book_import::read_book_import_workbook(*path);
    if (!rows) return fail(rows.error());
    auto db = open_database_read_only(*database, vault_database_keys(call.platform));
    if (!db) return fail(db.error());
    auto prefix = read_inventory_prefix(*db);
    if (!prefix) return fail(prefix.error());
    auto preview = sorvek::preview_book_import(*db, std::move(*rows), *prefix);
    if (!preview) return fail(preview.error());

    {
        // Stored also when it cannot be applied: the page shows it, and only its token applies.
        auto slot = call.state.book_import_preview.lock();
        if (!slot) return fail("Demirbaş önizlemesi saklanamadı.");
        **slot = std::make_shared<BookImportPreview>(clone_book_import_preview(*preview));
    }
    return to_json(std::move(*preview));
}

Result<Json> apply_book_import(CommandContext& call) {
    auto token = call.args.text("previewToken");
    if (!token) return fail(token.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());

    // The lock is held only for the copy; the database work runs on the copy.
    BookImportPreview preview;
    {
        auto slot = call.state.book_import_preview.lock();
        if (!slot) return fail("Demirbaş önizlemesi okunamadı.");
        if (!**slot) return fail("Uygulanacak demirbaş önizlemesi bulunamadı.");
        preview = clone_book_import_preview(***slot);
    }
    if (*token != preview.preview_token) return fail("Demirbaş önizleme kimliği geçersiz. Lütfen yeniden önizleyin.");

    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    auto result = sorvek::apply_book_import(*db, preview, command_today_text(call));
    if (!result) return fail(result.error());

    // The books are committed; emptying the slot makes the same token apply at most once.
    auto slot = call.state.book_import_preview.lock();
    if (!slot) return fail("Demirbaş önizlemesi temizlenemedi.");
    (*slot)->reset();
    return to_json(*result);
}

}  // namespace sorvek::commands
