/*
 * Turns the graphical analysis read from the database into an Excel workbook in the given
 * downloads folder. The analysis is read first, and each of its four series then becomes a sheet
 * with label, detail, value and percentage columns, followed by a sheet holding the summary text.
 * The sheets are written in a callback given to save_workbook_replacing, and the first
 * libxlsxwriter error ends the export with a message. Column widths are fitted to text forms of
 * the cells collected while writing.
 */
#include "analytics/analysis_workbook.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "analytics/graphical_analysis.h"
#include "reports/workbook_file.h"

namespace sorvek {

namespace {

// Excel refuses columns wider than 255 characters.
constexpr double kMaxColumnWidth = 255.0;

// Holds a reference to the items, so the analysis they belong to must outlive it.
struct SeriesSheet {
    const char* name;
    const char* first_header;
    const char* second_header;
    const std::vector<AnalyticsItem>& items;
};

// A fitted width of 300 is cut to 255. The null format leaves the cells' own formatting alone.
void fit_columns(lxw_worksheet* sheet, const std::vector<std::string>& headers,
                 const std::vector<std::vector<std::string>>& rows) {
    const auto widths = fitted_column_widths(headers, rows);
    for (std::size_t column = 0; column < widths.size(); ++column) {
        const auto col = static_cast<lxw_col_t>(column);
        worksheet_set_column(sheet, col, col, std::min(widths[column], kMaxColumnWidth), nullptr);
    }
}

// The percentage as a spreadsheet shows an unformatted number: about ten significant digits.
std::string shown_number(double value) {
    // Ten digits with sign, point and exponent stay well under 32 characters. A third of a hundred
    // becomes 33.33333333.
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// An empty series still gives a sheet with its header row. libxlsxwriter returns null for a sheet
// name that is repeated, over 31 characters or holds a character Excel forbids, so new names must
// respect that.
Status write_analysis_sheet(lxw_workbook* workbook, const SeriesSheet& series, lxw_format* header) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, series.name);
    if (!sheet) return fail("Analiz Excel sayfası adlandırılamadı.");
    const std::vector<std::string> headers{series.first_header, series.second_header, "Değer", "Yüzde"};
    for (std::size_t column = 0; column < headers.size(); ++column) {
        if (worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), headers[column].c_str(), header) !=
            LXW_NO_ERROR)
            return fail("Analiz Excel başlığı yazılamadı.");
    }
    // Number cells carry no text to measure, so the same rows are kept here as strings for fitting
    // the widths.
    std::vector<std::vector<std::string>> shown;
    lxw_row_t row = 1;
    for (const AnalyticsItem& item : series.items) {
        // Value and share are number cells, the share unrounded, so the sheet can compute with them.
        if (worksheet_write_string(sheet, row, 0, item.label.c_str(), nullptr) != LXW_NO_ERROR ||
            worksheet_write_string(sheet, row, 1, item.detail.c_str(), nullptr) != LXW_NO_ERROR ||
            worksheet_write_number(sheet, row, 2, static_cast<double>(item.value), nullptr) != LXW_NO_ERROR ||
            worksheet_write_number(sheet, row, 3, item.percentage, nullptr) != LXW_NO_ERROR)
            return fail("Analiz Excel satırı yazılamadı.");
        shown.push_back({item.label, item.detail, std::to_string(item.value), shown_number(item.percentage)});
        ++row;
    }
    fit_columns(sheet, headers, shown);
    return {};
}

// Title and summary sit in one column, in its first two rows. libxlsxwriter refuses a string over
// 32,767 characters, Excel's limit for a cell, and a summary that long fails the export.
Status write_summary_sheet(lxw_workbook* workbook, const std::string& summary, lxw_format* header) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Erişilebilir Özet");
    if (!sheet) return fail("Özet Excel sayfası adlandırılamadı.");
    const std::string title = "Grafiksel Analiz Özeti";
    if (worksheet_write_string(sheet, 0, 0, title.c_str(), header) != LXW_NO_ERROR ||
        worksheet_write_string(sheet, 1, 0, summary.c_str(), nullptr) != LXW_NO_ERROR)
        return fail("Analiz özeti Excel dosyasına yazılamadı.");
    fit_columns(sheet, {title}, {{summary}});
    return {};
}

}  // namespace

// A failed read returns its own error before any workbook work begins.
Result<AnalysisExport> export_graphical_analysis(sql::Database& db, const std::filesystem::path& downloads) {
    auto analysis = get_graphical_analysis(db);
    if (!analysis) return fail(std::move(analysis.error()));

    // The array's order is the order of the sheets. Its entries refer to vectors inside
    // `analysis`, which must stay unchanged until the save is over.
    const SeriesSheet sheets[] = {
        {"Sınıflar", "Sınıf", "Açıklama", analysis->classes},
        {"Aylık Eğilim", "Ay", "Açıklama", analysis->monthly_trend},
        {"Kategoriler", "Kategori", "Açıklama", analysis->categories},
        {"Popüler Kitaplar", "Kitap", "Yazar", analysis->popular_books},
    };
    // The header format is created inside the callback because a libxlsxwriter format belongs to
    // one workbook and is freed with it.
    auto fill = [&](lxw_workbook* workbook) -> Status {
        lxw_format* header = workbook_add_format(workbook);
        format_set_bold(header);
        format_set_align(header, LXW_ALIGN_CENTER);
        for (const SeriesSheet& series : sheets)
            if (auto written = write_analysis_sheet(workbook, series, header); !written) return written;
        return write_summary_sheet(workbook, analysis->summary, header);
    };
    if (auto saved = save_workbook_replacing(downloads, kAnalysisWorkbookName, fill,
                                             "Grafiksel analiz Excel dosyası kaydedilemedi.");
        !saved)
        return fail(std::move(saved.error()));
    // Reached only after a successful save. The path is put together from the same folder and name
    // that the save was given.
    return AnalysisExport{downloads / kAnalysisWorkbookName, analysis_item_count(*analysis)};
}

}  // namespace sorvek
