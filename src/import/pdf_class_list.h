// Class lists printed as PDF: the text of each file, its class header lines and its student
// lines recognised with fixed patterns, and one repair attempt for files whose xref, trailer
// or startxref line carries a trailing blank.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/class_list_reader.h"

namespace sorvek::student_import {

struct PdfClassListResult {
    std::vector<StudentImportRow> rows;  // file by file, each in text order
    std::vector<std::string> errors;     // one sentence per file that gave no rows
};

PdfClassListResult parse_student_pdf_text(const std::vector<std::string>& paths);

// The rows of one file's text, already normalised.
std::vector<StudentImportRow> read_class_list_text(std::string_view source, std::string_view text);

// The file's bytes with one trailing space or tab removed from the keyword lines from the
// startxref offset on; nothing when no repair applies or it changes nothing.
std::optional<std::string> repair_pdf_keyword_lines(std::string_view bytes);

}  // namespace sorvek::student_import
