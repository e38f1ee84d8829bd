/*
 * Puts a report's parts into one record, counting its rows for the closing sentence, and gives
 * that record its JSON form.
 */
#include "reports/report_table.h"

namespace sorvek {

ReportTable build_report_table(std::string kind, std::string title, std::vector<std::string> headers,
                               std::vector<std::vector<std::string>> rows, std::string_view unit) {
    ReportTable table{std::move(kind), std::move(title), std::move(headers), std::move(rows), {}};
    // Counted in the table, since the parameter has been moved from. Three rows of "kitap" give "3
    // kitap listelendi.", none gives "0 kitap listelendi.".
    table.summary = std::to_string(table.rows.size()) + " " + std::string(unit) + " listelendi.";
    return table;
}

Json to_json(const ReportTable& table) {
    Json out = Json::object();
    out["kind"] = table.kind;
    out["title"] = table.title;
    out["headers"] = table.headers;
    out["rows"] = table.rows;
    out["summary"] = table.summary;
    return out;
}

}  // namespace sorvek
