// The command wrappers of the book catalogue: arguments, guards, connection, operation, answer.
#pragma once

#include "app/dispatcher.h"

namespace sorvek::commands {

// Answers null for an unknown id.
Result<Json> get_book(CommandContext& call);
Result<Json> get_books_by_ids(CommandContext& call);
Result<Json> search_book_page(CommandContext& call);
Result<Json> search_books(CommandContext& call);
Result<Json> books_registered_between(CommandContext& call);
Result<Json> get_book_registration_dates(CommandContext& call);
Result<Json> books_registered_on_dates(CommandContext& call);
// Changes nothing, so two calls without a save between them can propose the same number.
Result<Json> next_inventory_number(CommandContext& call);
// From here to save_serial_books the commands open the database for writing and require an admin
// session.
Result<Json> save_inventory_book(CommandContext& call);
Result<Json> create_book_copy(CommandContext& call);
Result<Json> delete_inventory_book(CommandContext& call);
Result<Json> bulk_update_book_shelf(CommandContext& call);
Result<Json> save_serial_books(CommandContext& call);
// Works without a database and answers the path of the file.
Result<Json> save_barcode_label_pdf(CommandContext& call);

}  // namespace sorvek::commands
