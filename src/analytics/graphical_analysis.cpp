#include "analytics/graphical_analysis.h"

#include <string_view>

namespace sorvek {

namespace {

// Loans ever made by students whose stored status is exactly 'Aktif' (a NULL status does not
// count here), by class; a NULL or blank class is one item of its own.
constexpr std::string_view kClassesQuery =
    "SELECT CASE "
    "WHEN TRIM(COALESCE(O.sinif, '')) = '' THEN 'Sınıf bilgisi yok' "
    "ELSE O.sinif "
    "END, "
    "'', "
    "COUNT(I.islem_id) "
    "FROM Odunc_Islemleri I "
    "JOIN Ogrenciler O ON O.ogrenci_id = I.ogrenci_id "
    "WHERE O.durum = 'Aktif' "
    "GROUP BY CASE "
    "WHEN TRIM(COALESCE(O.sinif, '')) = '' THEN 'Sınıf bilgisi yok' "
    "ELSE O.sinif "
    "END "
    "ORDER BY COUNT(I.islem_id) DESC, O.sinif "
    "LIMIT 10";

// An issue day that strftime cannot read as a date leaves this series only.
constexpr std::string_view kMonthlyQuery =
    "SELECT strftime('%Y-%m', I.alis_tarihi), '', COUNT(I.islem_id) "
    "FROM Odunc_Islemleri I "
    "WHERE I.alis_tarihi IS NOT NULL "
    "AND TRIM(I.alis_tarihi) != '' "
    "AND strftime('%Y-%m', I.alis_tarihi) IS NOT NULL "
    "GROUP BY strftime('%Y-%m', I.alis_tarihi) "
    "ORDER BY strftime('%Y-%m', I.alis_tarihi)";

// Every copy once, whatever its status; categories compared exactly.
constexpr std::string_view kCategoriesQuery =
    "SELECT CASE "
    "WHEN TRIM(COALESCE(K.kategori, '')) = '' THEN 'Kategori bilgisi yok' "
    "ELSE K.kategori "
    "END, "
    "'', "
    "COUNT(K.kitap_id) "
    "FROM Kitaplar K "
    "GROUP BY CASE "
    "WHEN TRIM(COALESCE(K.kategori, '')) = '' THEN 'Kategori bilgisi yok' "
    "ELSE K.kategori "
    "END "
    "ORDER BY COUNT(K.kitap_id) DESC, K.kategori";

// Copies of one title and author are one item (UPPER folds ASCII letters only, as the popular
// report does).
constexpr std::string_view kPopularBooksQuery =
    "SELECT K.kitap_adi, "
    "COALESCE(K.yazar, ''), "
    "COUNT(I.islem_id) "
    "FROM Odunc_Islemleri I "
    "JOIN Kitaplar K ON K.kitap_id = I.kitap_id "
    "GROUP BY UPPER(TRIM(K.kitap_adi)), UPPER(TRIM(COALESCE(K.yazar, ''))) "
    "ORDER BY COUNT(I.islem_id) DESC, K.kitap_adi "
    "LIMIT 10";

struct AnalysisRow {
    std::string label, detail;
    std::int64_t value = 0;
};

// Every row of one series; a label or detail that is not stored text makes the row unreadable,
// and any failure answers the series' one sentence.
Result<std::vector<AnalysisRow>> load_analysis_items(sql::Database& db, std::string_view statement,
                                                      const char* failure) {
    auto st = db.prepare(statement);
    if (!st) return fail(failure);
    std::vector<AnalysisRow> rows;
    for (;;) {
        auto more = st->step();
        if (!more) return fail(failure);
        if (!*more) break;
        auto label = st->text(0);
        auto detail = st->text(1);
        auto value = st->int64(2);
        if (!label || !detail || !value) return fail(failure);
        rows.push_back({std::move(*label), std::move(*detail), *value});
    }
    return rows;
}

// Shares of the listed items only, so a limited series adds up to 100 over what is shown.
std::vector<AnalyticsItem> attach_analysis_percentages(std::vector<AnalysisRow> rows) {
    std::int64_t total = 0;
    for (const auto& row : rows) total += row.value;
    std::vector<AnalyticsItem> items;
    items.reserve(rows.size());
    for (auto& row : rows) {
        const double share = total > 0 ? static_cast<double>(row.value) * 100.0 / static_cast<double>(total) : 0.0;
        items.push_back({std::move(row.label), std::move(row.detail), row.value, share});
    }
    return items;
}

Result<std::vector<AnalyticsItem>> load_series(sql::Database& db, std::string_view statement, const char* failure) {
    auto rows = load_analysis_items(db, statement, failure);
    if (!rows) return fail(std::move(rows.error()));
    return attach_analysis_percentages(std::move(*rows));
}

std::string summary_sentence(std::string_view title, const AnalyticsItem* chosen, std::string_view unit) {
    if (!chosen) return std::string(title) + " henüz veri yok.";
    return std::string(title) + " " + chosen->label + ": " + std::to_string(chosen->value) + " " + std::string(unit) + ".";
}

const AnalyticsItem* first_item(const std::vector<AnalyticsItem>& items) {
    return items.empty() ? nullptr : &items.front();
}

// The largest value; among equal ones the last in list order, which for months is the latest.
const AnalyticsItem* busiest_item(const std::vector<AnalyticsItem>& items) {
    const AnalyticsItem* chosen = nullptr;
    for (const auto& item : items)
        if (!chosen || item.value >= chosen->value) chosen = &item;
    return chosen;
}

std::string analysis_summary(const GraphicalAnalysis& analysis) {
    return summary_sentence("En yüksek okuma hareketine sahip sınıf", first_item(analysis.classes), "ödünç işlemi") +
           " " + summary_sentence("En yoğun ay", busiest_item(analysis.monthly_trend), "ödünç işlemi") + " " +
           summary_sentence("Koleksiyonda en yaygın kategori", first_item(analysis.categories), "kitap") + " " +
           summary_sentence("En çok okunan kitap", first_item(analysis.popular_books), "okunma");
}

}  // namespace

Result<GraphicalAnalysis> get_graphical_analysis(sql::Database& db) {
    GraphicalAnalysis analysis;
    auto classes = load_series(db, kClassesQuery, "Sınıf okuma dağılımı hazırlanamadı.");
    if (!classes) return fail(std::move(classes.error()));
    analysis.classes = std::move(*classes);
    auto monthly = load_series(db, kMonthlyQuery, "Aylık okuma eğilimi hazırlanamadı.");
    if (!monthly) return fail(std::move(monthly.error()));
    analysis.monthly_trend = std::move(*monthly);
    auto categories = load_series(db, kCategoriesQuery, "Kategori dağılımı hazırlanamadı.");
    if (!categories) return fail(std::move(categories.error()));
    analysis.categories = std::move(*categories);
    auto popular = load_series(db, kPopularBooksQuery, "Popüler kitaplar hazırlanamadı.");
    if (!popular) return fail(std::move(popular.error()));
    analysis.popular_books = std::move(*popular);
    analysis.summary = analysis_summary(analysis);
    return analysis;
}

std::size_t analysis_item_count(const GraphicalAnalysis& analysis) {
    return analysis.classes.size() + analysis.monthly_trend.size() + analysis.categories.size() +
           analysis.popular_books.size();
}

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
