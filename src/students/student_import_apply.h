// Applying a stored class-list import preview: inserts, updates and archives exactly what the
// preview showed, after proving twice (before writing and under the write lock) that it is current.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/result.h"
#include "common/sql.h"
#include "students/student_import_preview.h"

namespace sorvek {

struct StudentImportResult {
    std::uint64_t created = 0;
    std::uint64_t updated = 0;
    std::uint64_t archived = 0;
    std::uint64_t archiveSkipped = 0;
    std::string message;
};

// Runs before the write transaction begins, outside any transaction (the identity upgrade).
using BeforeImportWrite = std::function<Status(sql::Database&)>;

Result<StudentImportResult> apply_student_import(sql::Database& db, const StudentImportPreview& stored,
                                                 const BeforeImportWrite& before_write = {});

// Tests only: runs between the first re-check and the write transaction, so a test can change
// the data another connection would change there. Set and cleared while no command runs.
void set_student_import_recheck_hook(std::function<void()> hook);

}  // namespace sorvek
