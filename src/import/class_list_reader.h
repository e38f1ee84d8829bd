// Class lists from CSV files and spreadsheets: columns found by their headers, every row
// normalised the same way for every source (the PDF reader shares the normalisation), and two
// small rules the import preview applies to rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "import/spreadsheet.h"

namespace sorvek::student_import {

struct StudentImportRow {
    std::string sourceFile;
    std::string schoolNumber;
    std::string schoolUnit;
    std::string firstName;
    std::string lastName;
    std::string className;

    bool operator==(const StudentImportRow&) const = default;
};

Result<std::vector<StudentImportRow>> parse_student_csv(std::string_view path);
Result<std::vector<StudentImportRow>> parse_student_workbook(std::string_view path);

StudentImportRow normalize_import_row(StudentImportRow row);

std::string normalize_student_header_key(std::string_view text);

// For each header from left to right and each alias in order: equal, equal without blanks,
// or (aliases longer than 4 bytes) contained; the first success gives the column.
std::optional<std::uint32_t> find_header_column(const std::vector<std::string>& keys,
                                                const std::vector<std::string_view>& aliases);

// One of Genel, Anaokulu, İlkokul, Ortaokul, Lise: from the unit text when it is a known
// spelling, else from the (already normalised) class.
std::string infer_school_unit(std::string_view unit, std::string_view class_name);

// 0 for a preparatory class, else the leading number of the label when it is 0 to 255.
std::optional<std::uint8_t> class_grade(std::string_view class_label);

// The stored school number equals the row's byte for byte, and both names agree word for word
// once the stored ones are Turkish upper-cased.
bool same_number_and_name(const StudentImportRow& row, std::string_view stored_school_number,
                          std::string_view stored_first_name, std::string_view stored_last_name);

// A cell's displayed text, trimmed, with every trailing ".0" removed; empty beyond the row.
std::string spreadsheet_cell_text(const import::SheetRow& row, std::optional<std::uint32_t> column);

}  // namespace sorvek::student_import
