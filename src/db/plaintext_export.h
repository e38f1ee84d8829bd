// The plaintext export: an unencrypted SQLite copy of the library database, written by SQLCipher's
// own export into a hidden partial file beside the chosen name and given that name only after it
// has been reopened and checked (schema contract, integrity, the row counts of four core tables).
// It also makes the copy inside the migration package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"
#include "db/connection.h"
#include "db/partial_file.h"

namespace sorvek {

// The answer of both sensitive exports: the written file, its size on disk and the sentence shown.
struct ExportedFileResult {
    std::filesystem::path path;
    std::uint64_t size_bytes = 0;
    std::string message;
};

inline constexpr std::string_view kTargetExists = "Hedef dosya zaten mevcut. Farklı bir ad seçin.";

// A place for a new export: nothing may exist there, the file name must end in ".{extension}"
// (ASCII letters compared without case) and the path must be absolute. Answers the parent folder.
// Touches nothing.
Result<std::filesystem::path> check_export_target(const std::filesystem::path& target, std::string_view extension);

// COUNT(*) of one table, its name quoted as an identifier.
Result<std::int64_t> count_table_rows(sql::Database& db, std::string_view table);

// Gives a whole, checked export its chosen name (never over a file that appeared there meanwhile)
// and answers its size. The sentences for a size that cannot be read and a name that cannot be
// given are the caller's; a name taken meanwhile is kTargetExists.
Result<std::uint64_t> publish_export(PartialFile& partial, std::string_view size_unreadable, std::string_view cannot_create);

// Seam for tests: runs on the copy's path (the hidden partial) after the export and before its
// verification.
using AfterPlaintextExport = std::function<void(const std::filesystem::path& copy)>;

// Writes and verifies the plaintext copy of `database` under the hidden partial name of `target`
// (which must not exist) and then renames it to `target`, never over a file that appeared there
// meanwhile. Any failure deletes the partial again, so no half-checked copy stays behind. The copy
// is created 0600: it holds the library's data in the clear.
Result<ExportedFileResult> export_plaintext_copy(const std::filesystem::path& database, const std::filesystem::path& target,
                                                 const DatabaseKeys& keys, const AfterPlaintextExport& after_export = {});

}  // namespace sorvek
