// The class-list import preview: merged class-list rows matched against the active students,
// with the counts, the blocking problems and a token that proves the preview is still current.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/result.h"
#include "common/sql.h"
#include "import/class_list_reader.h"

namespace sorvek {

using student_import::StudentImportRow;

struct ExistingStudentRow {
    std::int64_t studentId = 0;
    std::string schoolNumber;
    std::string schoolUnit;
    std::string firstName;
    std::string lastName;
    std::string className;
};

struct StudentImportFileSummary {
    std::string sourceFile;
    std::uint64_t studentCount = 0;
    std::vector<std::string> units;
};

struct StudentImportPreview {
    std::string previewToken;
    std::optional<std::string> scopeClass;
    bool fullRoster = false;
    bool canApply = false;
    std::vector<StudentImportRow> rows;
    std::uint64_t createCount = 0;
    std::uint64_t updateCount = 0;
    std::uint64_t archiveCount = 0;
    std::uint64_t archiveSkippedCount = 0;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::map<std::string, std::uint64_t> unitCounts;
    std::vector<StudentImportFileSummary> fileSummaries;
};

// The active students in load order, with the school numbers indexed so a row finds its
// candidates without scanning every student.
struct ExistingStudents {
    std::vector<ExistingStudentRow> rows;
    std::multimap<std::string, std::size_t> by_number;
};

Result<ExistingStudents> load_existing_students(sql::Database& db);

// A conflict sentence, no match (std::monostate), or the index of the one matched student.
using StudentImportMatch = std::variant<std::monostate, std::string, std::size_t>;
StudentImportMatch find_student_import_conflicts(const ExistingStudents& existing, const StudentImportRow& row);

// The stored student already holds the row's data (names and class compared after upper-casing).
bool student_import_row_unchanged(const ExistingStudentRow& stored, const StudentImportRow& row);

// The ids of students with an open loan, ascending; nothing when the query fails.
std::optional<std::vector<std::int64_t>> read_students_with_open_loans(sql::Database& db);

// Takes the rows by value and moves them into the preview: a large class list is held once.
Result<StudentImportPreview> build_student_import_preview(sql::Database& db, std::vector<StudentImportRow> rows,
                                                          const std::optional<std::string>& scope_class,
                                                          bool full_roster);

}  // namespace sorvek
