// The books a count did not find, as a report table and as a spreadsheet in the Downloads
// folder: the frozen result of a closed count, the live comparison of an open one. Reads only;
// marks no book as lost.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/sql.h"
#include "inventory/inventory_records.h"
#include "reports/report_table.h"

namespace sorvek {

// The report of the count with that identifier: kind "inventory", the count's name as title, six
// columns, one row per missing item in item order, and the summary with the row count.
Result<ReportTable> inventory_report(sql::Database& db, const std::string& session_id);

// The rows of the items whose seen is not true: number, ISBN, title, author, shelf, status.
std::vector<std::vector<std::string>> map_missing_items_to_report_rows(const std::vector<InventoryItem>& items);

// Writes the report of the count into `downloads` as "Sorvek_Demirbas_Sayimi_<local stamp>.xlsx"
// (one sheet, headers in the first row frozen, every cell a text cell) and answers the file's path.
// An earlier file of that name is replaced only by a workbook written whole.
Result<std::filesystem::path> export_inventory_xlsx(sql::Database& db, const std::string& session_id,
                                                    const std::filesystem::path& downloads,
                                                    std::chrono::system_clock::time_point now);

}  // namespace sorvek
