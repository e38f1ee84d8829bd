// The ready-made table every report answers: the page lays it out and never computes a cell; the
// spreadsheet exports write the same record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace sorvek {

struct ReportTable {
    std::string kind;
    std::string title;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;  // one text per header in every row
    std::string summary;
};

// The summary is "{row count} {unit} listelendi.".
ReportTable build_report_table(std::string kind, std::string title, std::vector<std::string> headers,
                               std::vector<std::vector<std::string>> rows, std::string_view unit);

// Keys in the order the page reads them: kind, title, headers, rows, summary.
Json to_json(const ReportTable& table);

}  // namespace sorvek
