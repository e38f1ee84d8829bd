// The graphical analysis as a workbook in the Downloads folder: one sheet per series and a fifth
// sheet with the spoken summary, under one fixed name that each export replaces.
#pragma once

#include <cstddef>
#include <filesystem>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

inline constexpr const char* kAnalysisWorkbookName = "Sorvek_Grafiksel_Analiz.xlsx";

struct AnalysisExport {
    std::filesystem::path path;  // the workbook written
    std::size_t items = 0;       // items of the four series (the summary sheet not counted)
};

// Computes the analysis afresh and writes it into `downloads` (never created). A failure at any
// step, the save included, leaves an earlier workbook of that name as it was.
Result<AnalysisExport> export_graphical_analysis(sql::Database& db, const std::filesystem::path& downloads);

}  // namespace sorvek
