#include "app/command_table.h"

#include "app/session_commands.h"
#include "books/catalogue_commands.h"

namespace sorvek {

CommandProc command_procedure(CommandId id) {
    switch (id) {
        case CommandId::LogoutAdmin: return logout_admin;
        case CommandId::GetAdminSessionStatus: return get_admin_session_status;
        case CommandId::GetBook: return commands::get_book;
        case CommandId::GetBooksByIds: return commands::get_books_by_ids;
        case CommandId::SearchBookPage: return commands::search_book_page;
        case CommandId::SearchBooks: return commands::search_books;
        case CommandId::BooksRegisteredBetween: return commands::books_registered_between;
        case CommandId::GetBookRegistrationDates: return commands::get_book_registration_dates;
        case CommandId::BooksRegisteredOnDates: return commands::books_registered_on_dates;
        case CommandId::NextInventoryNumber: return commands::next_inventory_number;
        case CommandId::SaveInventoryBook: return commands::save_inventory_book;
        case CommandId::CreateBookCopy: return commands::create_book_copy;
        case CommandId::DeleteInventoryBook: return commands::delete_inventory_book;
        case CommandId::BulkUpdateBookShelf: return commands::bulk_update_book_shelf;
        case CommandId::SaveSerialBooks: return commands::save_serial_books;
        case CommandId::SaveBarcodeLabelPdf: return commands::save_barcode_label_pdf;
        default: return nullptr;
    }
}

}  // namespace sorvek
