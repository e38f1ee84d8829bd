// The migration package for a hosted service: a summary of the library that fills the package
// form, and the package itself, one ZIP archive holding a verified plaintext copy of the database,
// a manifest of the institution and its totals, and a readme. Nothing is uploaded.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"
#include "db/connection.h"
#include "db/plaintext_export.h"
#include "platform/platform.h"

namespace sorvek {

struct MigrationTotals {
    std::int64_t books = 0;
    std::int64_t students = 0;
    std::int64_t active_loans = 0;
    std::int64_t overdue_loans = 0;
    std::int64_t pending_reservations = 0;
    std::int64_t discipline_records = 0;
    std::int64_t cash_records = 0;
};

// The institution data remembered from the last package, the totals and one summary sentence.
struct CloudMigrationSummary {
    std::string school_name, institution_code, authorized_person, authorized_email;
    MigrationTotals totals;
    std::string description;
};

// The five texts of the package form.
struct MigrationInstitution {
    std::string school_name, institution_code, authorized_person, authorized_email, note;
};

// `today` is the local date as "%Y-%m-%d": a loan due today is not overdue. A count that cannot
// be made is 0; a setting that cannot be read fails with the reader's sentence.
Result<CloudMigrationSummary> get_cloud_migration_summary(sql::Database& db, std::string_view today);

// Rows of a table when the database has it, else 0; 0 on any failure too.
std::int64_t count_rows_if_table_exists(sql::Database& db, std::string_view table);

// The institution code as a piece of the work folder's name: letters and digits kept (only A-Z
// lower-cased), everything else "_", runs of "_" folded, "_" trimmed; "okul" when nothing is left.
std::string migration_folder_code(std::string_view institution_code);

// A moment as RFC 3339 local time with its offset (+03:00), with a fraction of 3, 6 or 9 digits
// only when the fraction is not zero.
std::string format_local_rfc3339(std::chrono::system_clock::time_point moment);

// The manifest's text: two-space indentation, non-ASCII characters as they are.
std::string migration_manifest(const MigrationInstitution& input, const MigrationTotals& totals, std::string_view moment,
                               std::string_view app_version);

// The readme placed in every package.
extern const std::string_view kMigrationReadme;

// Seam for tests: runs on the hidden partial of the package once the archive is written into it,
// before the institution data is remembered and the package takes its name.
using AfterPackageWritten = std::function<void(const std::filesystem::path& partial_package)>;

// Everything of the package after the password and the safety backup: the destination check, the
// form's checks, a private work folder for the plaintext copy, the archive under a hidden partial
// name, the remembered institution data, then the archive's own name. A failure leaves no package
// and no work folder.
Result<ExportedFileResult> create_migration_package(const Platform& platform, const std::filesystem::path& database,
                                                    const std::filesystem::path& destination, MigrationInstitution input,
                                                    const DatabaseKeys& keys, std::string_view app_version,
                                                    const AfterPackageWritten& after_written = {});

}  // namespace sorvek
