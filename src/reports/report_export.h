// The spreadsheet exports of the reports screen: the book, student, reservation and discipline
// lists, each one report table written as the single sheet of "Sorvek_{kind}.xlsx" in a folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

struct ExportedReport {
    std::filesystem::path path;
    std::size_t rows = 0;  // data rows, the header not counted
};

// `today` ("%Y-%m-%d") serves the reservations table. The kind "loan_history" writes nothing: it
// answers the date sentence, or that the history is downloaded as a PDF. An earlier file of the
// same name stays whole unless the new one was saved completely.
Result<ExportedReport> export_report(sql::Database& db, std::string_view kind, std::string_view start_date,
                                     std::string_view end_date, const std::filesystem::path& folder,
                                     std::string_view today);

// The answer of the command: "{n} kayıt Excel dosyasına aktarıldı: {path}".
std::string export_report_answer(const ExportedReport& exported);

}  // namespace sorvek
