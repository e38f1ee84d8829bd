/*
 * Connects a command's id to the function that carries it out. A name is first turned into a
 * CommandId by find_command, and the switch here turns that id into a function pointer: "get_book"
 * gives GetBook, which gives commands::get_book. The functions come from the included headers of
 * the single areas, and nothing is run here, so the lookup has no side effects and can be
 * repeated. A new command needs its enumerator, its name entries and a case in this switch.
 */
#include "app/command_table.h"

#include "auth/security_commands.h"
#include "db/backup_commands.h"
#include "settings/settings_commands.h"
#include "db/first_run_commands.h"
#include "auth/session_commands.h"
#include "students/student_commands.h"
#include "students/student_import_commands.h"
#include "circulation/desk_commands.h"
#include "circulation/discipline_commands.h"
#include "books/book_import_commands.h"
#include "books/catalog_commands.h"
#include "books/catalogue_commands.h"
#include "db/sensitive_export_commands.h"
#include "game/game_commands.h"
#include "analytics/analytics_commands.h"

namespace sorvek {

// The result can be null, so it must be tested before it is called. A name accepted by
// find_command is not enough: "get_report" gives GetReport, which has no case here and ends in
// default. Each function named below has to convert to CommandProc, so one with a different
// parameter list is refused when compiling.
CommandProc command_procedure(CommandId id) {
    switch (id) {
        // The cases are matched by value, so their order is free, unlike that of kNames.
        // InitializeNewDatabase stands before RecoverDefaultDatabaseAccess here although its value
        // is 2 and the other's is 1.
        case CommandId::BootstrapState: return bootstrap_state;
        case CommandId::InitializeNewDatabase: return initialize_new_database;
        case CommandId::RecoverDefaultDatabaseAccess: return recover_default_database_access;
        case CommandId::LoginAdmin: return login_admin;
        case CommandId::LogoutAdmin: return logout_admin;
        case CommandId::GetAdminSessionStatus: return get_admin_session_status;
        case CommandId::GetStudent: return get_student;
        case CommandId::SaveStudent: return save_student;
        case CommandId::SearchStudents: return search_students;
        case CommandId::AnonymizeStudent: return anonymize_student;
        case CommandId::GraduateStudents: return graduate_students;
        case CommandId::PreviewStudentImport: return preview_student_import;
        case CommandId::ApplyStudentImport: return apply_student_import;
        // The function name can differ from the command name: "dashboard_state" is carried out by
        // dashboard_state_command, while "create_manual_backup" has a function of the same name.
        // Only the case label ties the two together.
        case CommandId::DashboardState: return dashboard_state_command;
        case CommandId::IdentifyBarcode: return identify_barcode_command;
        case CommandId::ActiveStudentLoans: return active_student_loans_command;
        case CommandId::CheckoutBook: return checkout_book_command;
        case CommandId::ReserveBook: return reserve_book_command;
        case CommandId::ReturnBook: return return_book_command;
        case CommandId::RenewBook: return renew_book_command;
        case CommandId::MarkBookLost: return mark_book_lost_command;
        case CommandId::GetWhatsappNotifications: return get_whatsapp_notifications_command;
        case CommandId::ConvertCashToBooks: return convert_cash_to_books_command;
        case CommandId::GetDisciplineHistory: return get_discipline_history_command;
        case CommandId::ApplyDiscipline: return apply_discipline_command;
        case CommandId::ForgiveStudent: return forgive_student_command;
        case CommandId::UpdateWhatsappPhone: return update_whatsapp_phone_command;
        case CommandId::OpenWhatsappNotification: return open_whatsapp_notification_command;
        case CommandId::GetProgramSettings: return get_program_settings_command;
        case CommandId::SaveProgramSettings: return save_program_settings_command;
        case CommandId::CreateManualBackup: return create_manual_backup;
        case CommandId::MaintainDatabase: return maintain_database_command;
        case CommandId::PrepareUpdateInstallation: return prepare_update_installation;
        case CommandId::ChangeAdminPassword: return change_admin_password;
        case CommandId::UpgradeDatabaseSecurity: return upgrade_database_security;
        // From here to the last case the functions live in the nested namespace commands, so the
        // qualifier is needed; a plain name used in sorvek is not looked up there by itself.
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
        case CommandId::PreviewBookImport: return commands::preview_book_import;
        case CommandId::ApplyBookImport: return commands::apply_book_import;
        case CommandId::LookupBookMetadata: return commands::lookup_book_metadata;
        case CommandId::TestGoogleBooksApi: return commands::test_google_books_api;
        case CommandId::FetchCoverImage: return commands::fetch_cover_image;
        case CommandId::ExportPlaintextDatabase: return commands::export_plaintext_database;
        case CommandId::GetCloudMigrationSummary: return commands::get_cloud_migration_summary;
        case CommandId::CreateCloudMigrationPackage: return commands::create_cloud_migration_package;
        case CommandId::GetLeaderboard: return commands::get_leaderboard;
        case CommandId::GetGraphicalAnalysis: return commands::get_graphical_analysis;
        case CommandId::ExportGraphicalAnalysis: return commands::export_graphical_analysis;
        // Also takes enumerators without a case. Because of this label, compilers' usual warning
        // about unhandled enumerators stays silent, so a forgotten case shows only as a null
        // result at run time.
        default: return nullptr;
    }
}

}  // namespace sorvek
