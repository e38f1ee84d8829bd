/*
 * Turns page requests about the book stock into calls of the sorvek functions that do the work. A
 * command reads its arguments, checks the admin session where it requires one, and only then opens
 * the selected database, so a bad argument or a missing session fails before a connection exists.
 * Queries use a read-only connection and changes a read-write one. Each step returns its own
 * failure at once, and the connection lives only as long as the command.
 */
#include "books/catalogue_commands.h"

#include "app/command_answer.h"
#include "app/command_db.h"
#include "books/book_input.h"
#include "books/book_save.h"
#include "books/book_search.h"
#include "books/book_text.h"
#include "books/bulk_shelf.h"
#include "books/inventory_numbers.h"
#include "books/label_pdf.h"
#include "books/serial_books.h"

namespace sorvek::commands {

namespace {

// Applies to search_books alone; search_book_page takes its page size from the caller.
constexpr std::uint64_t kSearchBooksLimit = 250;

}  // namespace

Result<Json> get_book(CommandContext& call) {
    auto book_id = call.args.text("bookId");
    if (!book_id) return fail(book_id.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    auto book = load_book(*db, *book_id);
    if (!book) return fail(book.error());
    // There are three endings: a failed read is a failure, an unknown id is a successful JSON
    // null, and a found book is its record. The page must therefore test for null.
    return *book ? to_json(**book) : Json(nullptr);
}

Result<Json> get_books_by_ids(CommandContext& call) {
    auto ids = call.args.texts("bookIds");
    if (!ids) return fail(ids.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    // The sorvek:: prefix is needed because this command has the same name as the operation, and
    // the bare name would find the command first.
    return answer(sorvek::get_books_by_ids(*db, *ids));
}

Result<Json> search_book_page(CommandContext& call) {
    auto query = call.args.text("query");
    if (!query) return fail(query.error());
    auto page = call.args.non_negative_integer("page");
    if (!page) return fail(page.error());
    auto page_size = call.args.non_negative_integer("pageSize");
    if (!page_size) return fail(page_size.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    // The caller chooses the page and its size, and both reach the operation as they were read.
    return answer(sorvek::search_book_page(*db, *query, *page, *page_size));
}

Result<Json> search_books(CommandContext& call) {
    auto query = call.args.text("query");
    if (!query) return fail(query.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    // The caller cannot change the limit and is not told of it by this wrapper, so a longer list
    // needs search_book_page.
    return answer(sorvek::search_books(*db, *query, kSearchBooksLimit));
}

Result<Json> books_registered_between(CommandContext& call) {
    auto start = call.args.text("startDate");
    if (!start) return fail(start.error());
    auto end = call.args.text("endDate");
    if (!end) return fail(end.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    // Both dates go on as text in the order given; this wrapper neither parses nor compares them.
    return answer(sorvek::books_registered_between(*db, *start, *end));
}

Result<Json> get_book_registration_dates(CommandContext& call) {
    // With no arguments to read, the session check comes first.
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    return answer(sorvek::get_book_registration_dates(*db));
}

Result<Json> books_registered_on_dates(CommandContext& call) {
    auto dates = call.args.texts("dates");
    if (!dates) return fail(dates.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    // The dates are handed over as one list, so how repeated or empty entries are treated is
    // settled by the operation and not here.
    return answer(sorvek::books_registered_on_dates(*db, *dates));
}

Result<Json> next_inventory_number(CommandContext& call) {
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    // The prefix and the number are read over the same connection. Since it is read-only, the
    // number is a proposal that this call does not reserve.
    auto prefix = read_inventory_prefix(*db);
    if (!prefix) return fail(prefix.error());
    return answer(sorvek::next_inventory_number(*db, *prefix));
}

Result<Json> save_inventory_book(CommandContext& call) {
    // The id may be absent without failing the command; the operation receives the optional itself
    // and decides what its absence means.
    auto selected = call.args.optional_text("selectedBookId");
    if (!selected) return fail(selected.error());
    auto input = call.args.record("input", deserialize_book_input);
    if (!input) return fail(input.error());
    auto sync = call.args.flag("syncIsbnCopies");
    if (!sync) return fail(sync.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    // The input is moved and must not be used after this call. The date comes from
    // command_today_text, not from the page's arguments.
    return answer(sorvek::save_inventory_book(*db, *selected, std::move(*input), *sync, command_today_text(call)));
}

Result<Json> create_book_copy(CommandContext& call) {
    auto source = call.args.text("sourceBookId");
    if (!source) return fail(source.error());
    // The caller supplies the id of the copy; none is generated here.
    auto new_id = call.args.text("newBookId");
    if (!new_id) return fail(new_id.error());
    auto shelf = call.args.text("shelf");
    if (!shelf) return fail(shelf.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    return answer(sorvek::create_book_copy(*db, *source, *new_id, *shelf, command_today_text(call)));
}

Result<Json> delete_inventory_book(CommandContext& call) {
    auto book_id = call.args.text("bookId");
    if (!book_id) return fail(book_id.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    // Only the id is passed, so any condition on deleting a book belongs in the operation.
    return answer(sorvek::delete_inventory_book(*db, *book_id));
}

Result<Json> bulk_update_book_shelf(CommandContext& call) {
    auto ids = call.args.texts("bookIds");
    if (!ids) return fail(ids.error());
    auto shelf = call.args.text("shelf");
    if (!shelf) return fail(shelf.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    // The whole list goes into one call, which lets the operation treat it as a unit; a loop here
    // would split it.
    return answer(sorvek::bulk_update_book_shelf(*db, *ids, *shelf));
}

Result<Json> save_serial_books(CommandContext& call) {
    auto inputs = call.args.record("inputs", deserialize_book_inputs);
    if (!inputs) return fail(inputs.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    // The prefix is read on a read-only connection of its own, before the backup and any write.
    std::string prefix;
    {
        // The inner block closes this reader before the read-write connection is opened below.
        auto reader = open_selected_read_only(call);
        if (!reader) return fail(reader.error());
        auto stored = read_inventory_prefix(*reader);
        if (!stored) return fail(stored.error());
        // Moved to the outer string because `stored` ends with the block.
        prefix = std::move(*stored);
    }
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    return answer(sorvek::save_serial_books(*db, std::move(*inputs), prefix, command_today_text(call)));
}

Result<Json> save_barcode_label_pdf(CommandContext& call) {
    auto bytes = call.args.bytes("bytes");
    if (!bytes) return fail(bytes.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    // No database is opened for this command; the operation gets the bytes and the platform.
    auto path = sorvek::save_barcode_label_pdf(*bytes, call.platform);
    if (!path) return fail(path.error());
    // A file path may hold bytes that are not valid UTF-8, which the JSON library refuses to write
    // out, so the text is converted first.
    return Json(to_valid_utf8(path->string()));
}

}  // namespace sorvek::commands
