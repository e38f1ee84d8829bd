/*
 * Translates between command names and CommandId in both directions. An incoming name goes through
 * find_command, which picks a group by length and compares the bytes with the names in it;
 * command_name goes back by using the id as an index into kNames. The two directions share no
 * data: a name stands once in kNames and once in the switch, so a rename has to change both, and
 * must move to another case when the length changes. There is no state besides constants, so calls
 * need no particular order.
 */
#include "app/command_names.h"

#include <array>
#include <cstring>

namespace sorvek {

namespace {

// Compares a whole name of known length; the fixed-size memcmp compiles to a few word loads.
template <std::size_t N>
bool same(const char* name, const char (&literal)[N]) {
    // N counts the literal's terminating zero, so N - 1 is the length of the name: "get_book" has
    // N = 9 and 8 bytes are compared. The caller must already know that name holds at least that
    // many bytes, since nothing here checks it, and the data of a string_view need not end in a
    // zero.
    return std::memcmp(name, literal, N - 1) == 0;
}

// Entry i is the name of the CommandId with value i, so the order must be the enum's: GetBook has
// value 12 and kNames[12] is "get_book". Swapping two entries still compiles and makes
// command_name answer the wrong name. More than kCommandCount entries do not compile, while fewer
// leave empty views at the end.
constexpr std::array<std::string_view, kCommandCount> kNames = {
    "bootstrap_state",
    "recover_default_database_access",
    "initialize_new_database",
    "login_admin",
    "logout_admin",
    "get_admin_session_status",
    "change_admin_password",
    "upgrade_database_security",
    "create_manual_backup",
    "get_cloud_migration_summary",
    "export_plaintext_database",
    "save_program_settings",
    "get_book",
    "get_report",
    "export_report",
    "save_loan_history_pdf",
    "return_book",
    "renew_book",
    "mark_book_lost",
    "get_whatsapp_notifications",
    "get_graphical_analysis",
    "export_graphical_analysis",
    "get_program_settings",
    "create_certificates",
    "save_inventory_pdf",
    "maintain_database",
    "prepare_update_installation",
    "create_cloud_migration_package",
    "get_student",
    "save_student",
    "anonymize_student",
    "graduate_students",
    "search_students",
    "preview_student_import",
    "apply_student_import",
    "preview_book_import",
    "apply_book_import",
    "search_book_page",
    "search_books",
    "books_registered_between",
    "get_book_registration_dates",
    "books_registered_on_dates",
    "get_books_by_ids",
    "next_inventory_number",
    "save_inventory_book",
    "create_book_copy",
    "delete_inventory_book",
    "bulk_update_book_shelf",
    "save_serial_books",
    "lookup_book_metadata",
    "test_google_books_api",
    "fetch_cover_image",
    "save_barcode_label_pdf",
    "dashboard_state",
    "identify_barcode",
    "active_student_loans",
    "checkout_book",
    "reserve_book",
    "convert_cash_to_books",
    "get_discipline_history",
    "apply_discipline",
    "forgive_student",
    "update_whatsapp_phone",
    "open_whatsapp_notification",
    "get_leaderboard",
    "prepare_gamification_season_pdf",
    "reset_gamification_season",
    "prepare_loan_history_pdf",
    "inventory_request",
    "inventory_report",
    "export_inventory_xlsx",
};

}  // namespace

// Returns nothing for an unknown name, including one that differs only in letter case, since bytes
// are compared. Each literal must sit under the case of its own length. Under a longer one only a
// prefix would be compared: "get_book" tested in case 16 would also accept "get_books_by_ids".
// Under a shorter one, memcmp could read past the end of the name.
std::optional<CommandId> find_command(std::string_view name) {
    // May be null for an empty view; size 0 then goes to default, and p is not read.
    const char* p = name.data();
    // Branch on the length first: lengths no command has are refused without comparing.
    switch (name.size()) {
        case 8:
            // A name of the right length can still fail: "get_bool" gets here, differs in the last
            // byte and is refused.
            if (same(p, "get_book")) return CommandId::GetBook;
            return std::nullopt;
        case 10:
            if (same(p, "get_report")) return CommandId::GetReport;
            if (same(p, "renew_book")) return CommandId::RenewBook;
            return std::nullopt;
        case 11:
            if (same(p, "login_admin")) return CommandId::LoginAdmin;
            if (same(p, "return_book")) return CommandId::ReturnBook;
            if (same(p, "get_student")) return CommandId::GetStudent;
            return std::nullopt;
        case 12:
            if (same(p, "logout_admin")) return CommandId::LogoutAdmin;
            if (same(p, "save_student")) return CommandId::SaveStudent;
            if (same(p, "search_books")) return CommandId::SearchBooks;
            if (same(p, "reserve_book")) return CommandId::ReserveBook;
            return std::nullopt;
        case 13:
            if (same(p, "export_report")) return CommandId::ExportReport;
            if (same(p, "checkout_book")) return CommandId::CheckoutBook;
            return std::nullopt;
        case 14:
            if (same(p, "mark_book_lost")) return CommandId::MarkBookLost;
            return std::nullopt;
        case 15:
            if (same(p, "bootstrap_state")) return CommandId::BootstrapState;
            if (same(p, "search_students")) return CommandId::SearchStudents;
            if (same(p, "dashboard_state")) return CommandId::DashboardState;
            if (same(p, "forgive_student")) return CommandId::ForgiveStudent;
            if (same(p, "get_leaderboard")) return CommandId::GetLeaderboard;
            return std::nullopt;
        case 16:
            // Shares its first eleven bytes with "search_books", which has 12 characters and so is
            // tested in another group.
            if (same(p, "search_book_page")) return CommandId::SearchBookPage;
            if (same(p, "get_books_by_ids")) return CommandId::GetBooksByIds;
            if (same(p, "create_book_copy")) return CommandId::CreateBookCopy;
            if (same(p, "identify_barcode")) return CommandId::IdentifyBarcode;
            if (same(p, "apply_discipline")) return CommandId::ApplyDiscipline;
            if (same(p, "inventory_report")) return CommandId::InventoryReport;
            return std::nullopt;
        case 17:
            if (same(p, "maintain_database")) return CommandId::MaintainDatabase;
            if (same(p, "anonymize_student")) return CommandId::AnonymizeStudent;
            if (same(p, "graduate_students")) return CommandId::GraduateStudents;
            if (same(p, "apply_book_import")) return CommandId::ApplyBookImport;
            if (same(p, "save_serial_books")) return CommandId::SaveSerialBooks;
            if (same(p, "fetch_cover_image")) return CommandId::FetchCoverImage;
            if (same(p, "inventory_request")) return CommandId::InventoryRequest;
            return std::nullopt;
        case 18:
            // The only name of 18 characters, yet it must be compared, as the length alone proves
            // nothing about the bytes.
            if (same(p, "save_inventory_pdf")) return CommandId::SaveInventoryPdf;
            return std::nullopt;
        case 19:
            if (same(p, "create_certificates")) return CommandId::CreateCertificates;
            if (same(p, "preview_book_import")) return CommandId::PreviewBookImport;
            if (same(p, "save_inventory_book")) return CommandId::SaveInventoryBook;
            return std::nullopt;
        case 20:
            if (same(p, "create_manual_backup")) return CommandId::CreateManualBackup;
            if (same(p, "get_program_settings")) return CommandId::GetProgramSettings;
            if (same(p, "apply_student_import")) return CommandId::ApplyStudentImport;
            if (same(p, "lookup_book_metadata")) return CommandId::LookupBookMetadata;
            if (same(p, "active_student_loans")) return CommandId::ActiveStudentLoans;
            return std::nullopt;
        case 21:
            // The largest group: a 21-character name that is not a command costs nine comparisons
            // before it is refused. The literals in a group all differ, so their order affects the
            // cost but not the result.
            if (same(p, "change_admin_password")) return CommandId::ChangeAdminPassword;
            if (same(p, "save_program_settings")) return CommandId::SaveProgramSettings;
            if (same(p, "save_loan_history_pdf")) return CommandId::SaveLoanHistoryPdf;
            if (same(p, "next_inventory_number")) return CommandId::NextInventoryNumber;
            if (same(p, "delete_inventory_book")) return CommandId::DeleteInventoryBook;
            if (same(p, "test_google_books_api")) return CommandId::TestGoogleBooksApi;
            if (same(p, "convert_cash_to_books")) return CommandId::ConvertCashToBooks;
            if (same(p, "update_whatsapp_phone")) return CommandId::UpdateWhatsappPhone;
            if (same(p, "export_inventory_xlsx")) return CommandId::ExportInventoryXlsx;
            return std::nullopt;
        case 22:
            if (same(p, "get_graphical_analysis")) return CommandId::GetGraphicalAnalysis;
            if (same(p, "preview_student_import")) return CommandId::PreviewStudentImport;
            if (same(p, "bulk_update_book_shelf")) return CommandId::BulkUpdateBookShelf;
            if (same(p, "save_barcode_label_pdf")) return CommandId::SaveBarcodeLabelPdf;
            if (same(p, "get_discipline_history")) return CommandId::GetDisciplineHistory;
            return std::nullopt;
        case 23:
            if (same(p, "initialize_new_database")) return CommandId::InitializeNewDatabase;
            return std::nullopt;
        case 24:
            if (same(p, "get_admin_session_status")) return CommandId::GetAdminSessionStatus;
            if (same(p, "books_registered_between")) return CommandId::BooksRegisteredBetween;
            if (same(p, "prepare_loan_history_pdf")) return CommandId::PrepareLoanHistoryPdf;
            return std::nullopt;
        case 25:
            if (same(p, "upgrade_database_security")) return CommandId::UpgradeDatabaseSecurity;
            if (same(p, "export_plaintext_database")) return CommandId::ExportPlaintextDatabase;
            if (same(p, "export_graphical_analysis")) return CommandId::ExportGraphicalAnalysis;
            if (same(p, "books_registered_on_dates")) return CommandId::BooksRegisteredOnDates;
            if (same(p, "reset_gamification_season")) return CommandId::ResetGamificationSeason;
            return std::nullopt;
        case 26:
            if (same(p, "get_whatsapp_notifications")) return CommandId::GetWhatsappNotifications;
            if (same(p, "open_whatsapp_notification")) return CommandId::OpenWhatsappNotification;
            return std::nullopt;
        case 27:
            if (same(p, "get_cloud_migration_summary")) return CommandId::GetCloudMigrationSummary;
            if (same(p, "prepare_update_installation")) return CommandId::PrepareUpdateInstallation;
            if (same(p, "get_book_registration_dates")) return CommandId::GetBookRegistrationDates;
            return std::nullopt;
        case 30:
            if (same(p, "create_cloud_migration_package")) return CommandId::CreateCloudMigrationPackage;
            return std::nullopt;
        case 31:
            if (same(p, "recover_default_database_access")) return CommandId::RecoverDefaultDatabaseAccess;
            if (same(p, "prepare_gamification_season_pdf")) return CommandId::PrepareGamificationSeasonPdf;
            return std::nullopt;
        // Lengths without a group end here, among them 0 for an empty name, 9, 28, 29 and anything
        // above 31. A new command with such a length needs its own case, or its name is refused
        // although kNames holds it.
        default:
            return std::nullopt;
    }
}

// The cast gives the index, and operator[] is not required to check it, so id must be one of the
// enumerators. The view points at a string literal, so it stays valid for the whole run. An id
// from find_command gives back the same name: "renew_book" becomes RenewBook, value 17, and
// kNames[17] is "renew_book".
std::string_view command_name(CommandId id) { return kNames[static_cast<std::size_t>(id)]; }

}  // namespace sorvek
