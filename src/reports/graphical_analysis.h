// The graphical analysis of the library's use (by class, month, category and book), as the page
// receives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"

namespace sorvek {

struct AnalyticsItem {
    std::string label, detail;
    std::int64_t value = 0;
    double percentage = 0;
};

struct GraphicalAnalysis {
    std::vector<AnalyticsItem> classes, monthly_trend, categories, popular_books;
    std::string summary;
};

Json to_json(const AnalyticsItem& record);
Json to_json(const GraphicalAnalysis& record);

}  // namespace sorvek
