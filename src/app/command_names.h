// The 71 command names of the page interface, and their exact lookup.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace sorvek {

// Values count up from 0 without gaps, and command_name uses them as positions in kNames, so an
// enumerator added, removed or moved here needs the same change there. find_command and
// command_procedure refer to the enumerators by name and do not depend on their order.
enum class CommandId {
    BootstrapState,
    RecoverDefaultDatabaseAccess,
    InitializeNewDatabase,
    LoginAdmin,
    LogoutAdmin,
    GetAdminSessionStatus,
    ChangeAdminPassword,
    UpgradeDatabaseSecurity,
    CreateManualBackup,
    GetCloudMigrationSummary,
    ExportPlaintextDatabase,
    SaveProgramSettings,
    GetBook,
    GetReport,
    ExportReport,
    SaveLoanHistoryPdf,
    ReturnBook,
    RenewBook,
    MarkBookLost,
    GetWhatsappNotifications,
    GetGraphicalAnalysis,
    ExportGraphicalAnalysis,
    GetProgramSettings,
    CreateCertificates,
    SaveInventoryPdf,
    MaintainDatabase,
    PrepareUpdateInstallation,
    CreateCloudMigrationPackage,
    GetStudent,
    SaveStudent,
    AnonymizeStudent,
    GraduateStudents,
    SearchStudents,
    PreviewStudentImport,
    ApplyStudentImport,
    PreviewBookImport,
    ApplyBookImport,
    SearchBookPage,
    SearchBooks,
    BooksRegisteredBetween,
    GetBookRegistrationDates,
    BooksRegisteredOnDates,
    GetBooksByIds,
    NextInventoryNumber,
    SaveInventoryBook,
    CreateBookCopy,
    DeleteInventoryBook,
    BulkUpdateBookShelf,
    SaveSerialBooks,
    LookupBookMetadata,
    TestGoogleBooksApi,
    FetchCoverImage,
    SaveBarcodeLabelPdf,
    DashboardState,
    IdentifyBarcode,
    ActiveStudentLoans,
    CheckoutBook,
    ReserveBook,
    ConvertCashToBooks,
    GetDisciplineHistory,
    ApplyDiscipline,
    ForgiveStudent,
    UpdateWhatsappPhone,
    OpenWhatsappNotification,
    GetLeaderboard,
    PrepareGamificationSeasonPdf,
    ResetGamificationSeason,
    PrepareLoanHistoryPdf,
    InventoryRequest,
    InventoryReport,
    // The last value, 70, is one below kCommandCount.
    ExportInventoryXlsx,
};

// Sets the size of kNames and is not derived from the enum, so it has to be raised by hand with
// each new enumerator.
inline constexpr std::size_t kCommandCount = 71;

// The command with exactly this name (same bytes, same length), or nothing.
std::optional<CommandId> find_command(std::string_view name);

// Expects a declared enumerator; a value cast from an unchecked number could index outside the
// table.
std::string_view command_name(CommandId id);

}  // namespace sorvek
