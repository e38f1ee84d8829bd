/*
 * Answers three online catalogue requests by reading the argument, calling the sorvek function of
 * the same name and turning its result into JSON. The argument is checked before anything else, so
 * a missing one fails without network traffic. The look-up and the key test then require an admin
 * session, and the look-up also needs a selected database.
 */
#include "books/catalog_commands.h"

#include "app/command_db.h"
#include "books/cover_fetch.h"
#include "books/isbn_lookup.h"
#include "db/connection.h"
#include "db/vault_keys.h"

namespace sorvek::commands {

Result<Json> lookup_book_metadata(CommandContext& call) {
    auto isbn = call.args.text("isbn");
    if (!isbn) return fail(isbn.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto path = selected_database_path(call.state);
    if (!path) return fail(path.error());
    // The look-up opens its own read-only connection, and only after the ISBN has been checked.
    auto open = [&] { return open_database_read_only(*path, vault_database_keys(call.platform)); };
    // The callback holds `path` and `call` by reference, so it may be used only until this command
    // returns.
    auto metadata = sorvek::lookup_book_metadata(open, *isbn, call.platform.online);
    if (!metadata) return fail(metadata.error());
    return to_json(*metadata);
}

Result<Json> test_google_books_api(CommandContext& call) {
    auto key = call.args.text("apiKey");
    if (!key) return fail(key.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto answer = sorvek::test_google_books_api(*key, call.platform.online);
    if (!answer) return fail(answer.error());
    return Json(std::move(*answer));
}

Result<Json> fetch_cover_image(CommandContext& call) {
    auto url = call.args.text("url");
    if (!url) return fail(url.error());
    auto image = sorvek::fetch_cover_image(*url, call.platform.online);
    if (!image) return fail(image.error());
    return Json(std::move(*image));
}

}  // namespace sorvek::commands
