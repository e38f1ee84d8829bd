// The graphical analysis of the library's reading activity: loans per class, loans per month,
// copies per category and the most borrowed titles, each point with its share of its series,
// and a spoken summary of the four. Reads only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// One point of a series; the wire keys keep this order.
struct AnalyticsItem {
    std::string label;   // class, month ("%Y-%m"), category or title
    std::string detail;  // the author for a title, empty otherwise
    std::int64_t value = 0;
    double percentage = 0;  // value × 100 ÷ the series' total, unrounded; 0 for a total of 0
};

struct GraphicalAnalysis {
    std::vector<AnalyticsItem> classes;        // the ten classes of active students with most loans
    std::vector<AnalyticsItem> monthly_trend;  // every month of issue, oldest first
    std::vector<AnalyticsItem> categories;     // every category of the copies
    std::vector<AnalyticsItem> popular_books;  // the ten most borrowed titles
    std::string summary;                       // four sentences joined by one space
};

// The four series in this order, stopping at the first that cannot be read (its own sentence).
Result<GraphicalAnalysis> get_graphical_analysis(sql::Database& db);

// Items of the four series together (the figure the export reports).
std::size_t analysis_item_count(const GraphicalAnalysis& analysis);

Json to_json(const AnalyticsItem& record);
Json to_json(const GraphicalAnalysis& record);

}  // namespace sorvek
