// The eight ready-made report tables: one read-only query per kind, every cell rendered as text.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"
#include "reports/report_table.h"

namespace sorvek {

// Two decimals, a decimal comma and no thousands separator: 12.5 gives "12,50", 1234 "1234,00".
std::string format_money_tr(double amount);

// The report of `kind` (compared byte for byte with the eight names) for the day `today`
// ("%Y-%m-%d"); any other kind: "Bilinmeyen rapor türü.".
Result<ReportTable> get_report(sql::Database& db, std::string_view kind, std::string_view today);

// Every discipline record, newest first (the kind "discipline").
Result<ReportTable> load_discipline_cash_history(sql::Database& db);

}  // namespace sorvek
