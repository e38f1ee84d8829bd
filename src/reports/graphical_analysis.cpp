/*
 * Turns the analysis record into the JSON object the page reads, passing each of its lists through
 * one local helper that calls the single-item overload, so the items have the same keys in every
 * list.
 */
#include "reports/graphical_analysis.h"

namespace sorvek {

Json to_json(const AnalyticsItem& r) {
    Json out = Json::object();
    out["label"] = r.label;
    out["detail"] = r.detail;
    out["value"] = r.value;
    out["percentage"] = r.percentage;
    return out;
}

Json to_json(const GraphicalAnalysis& r) {
    auto list = [](const std::vector<AnalyticsItem>& items) {
        // Started as an array so that a list without items is sent as [] and not as null.
        Json out = Json::array();
        for (const auto& item : items) out.push_back(to_json(item));
        return out;
    };
    Json out = Json::object();
    out["classes"] = list(r.classes);
    out["monthlyTrend"] = list(r.monthly_trend);
    out["categories"] = list(r.categories);
    out["popularBooks"] = list(r.popular_books);
    out["summary"] = r.summary;
    return out;
}

}  // namespace sorvek
