/*
 * Lists the books a count has not seen, as a table and, on export, as a workbook. inventory_report
 * loads the count and its items, keeps the unseen ones as rows of texts and adds title, headers
 * and summary. The export calls it and writes that same table to a sheet, so both follow one
 * selection. Headers, column widths and the cells of a row are three separate lists tied together
 * by position alone: a new column must go to the same place in each of them.
 */
#include "inventory/inventory_report.h"

#include <array>

#include "books/label_pdf.h"
#include "inventory/inventory_schema.h"
#include "inventory/inventory_state.h"
#include "reports/workbook_file.h"

namespace sorvek {

namespace {

// Excel takes at most 31 characters for a sheet name; this one has 22.
constexpr const char* kSheetName = "Sayımda Bulunamayanlar";
// Widths in character units, in the order of the headers: the widest, 55, belongs to the book
// title.
constexpr std::array<double, 6> kColumnWidths = {24, 22, 55, 35, 24, 20};

std::vector<std::string> report_headers() {
    return {"Barkod / ID", "ISBN", "Kitap Adı", "Yazar", "Raf Numarası", "Mevcut Durum"};
}

// The missing books as a sheet: headers in row 0, report row i in row i + 1, all text cells
// without a format (an ISBN or a number stays the text it was, never a number).
Status fill_missing_books_sheet(lxw_workbook* workbook, const ReportTable& report) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, kSheetName);
    if (!sheet) return fail("Excel sayfası oluşturulamadı.");
    for (std::size_t column = 0; column < report.headers.size(); ++column) {
        if (worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), report.headers[column].c_str(), nullptr) !=
            LXW_NO_ERROR)
            return fail("Başlık yazılamadı.");
    }
    for (std::size_t row = 0; row < report.rows.size(); ++row) {
        const auto& cells = report.rows[row];
        // An empty text without a format writes no cell and still counts as success, so a book
        // without an ISBN does not stop the export. A text over Excel's cell limit does fail, and
        // with it the whole sheet.
        for (std::size_t column = 0; column < cells.size(); ++column) {
            if (worksheet_write_string(sheet, static_cast<lxw_row_t>(row + 1), static_cast<lxw_col_t>(column),
                                       cells[column].c_str(), nullptr) != LXW_NO_ERROR)
                return fail("Excel satırı yazılamadı.");
        }
    }
    for (std::size_t column = 0; column < kColumnWidths.size(); ++column) {
        const auto col = static_cast<lxw_col_t>(column);
        if (worksheet_set_column(sheet, col, col, kColumnWidths[column], nullptr) != LXW_NO_ERROR)
            return fail("Excel sütunu ayarlanamadı.");
    }
    // The split lies above row 1 and left of column 0, so row 0 stays in view and no column is
    // fixed.
    worksheet_freeze_panes(sheet, 1, 0);
    return {};
}

}  // namespace

std::vector<std::vector<std::string>> map_missing_items_to_report_rows(const std::vector<InventoryItem>& items) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& item : items) {
        // The loaders also return the books that were seen, so they are dropped here; the others
        // keep their order.
        if (item.seen) continue;
        rows.push_back({item.book_id, item.isbn, item.title, item.author, item.shelf, item.status});
    }
    return rows;
}

Result<ReportTable> inventory_report(sql::Database& db, const std::string& session_id) {
    use_counting_cache(db);
    auto exists = inventory_tables_exist(db);
    if (!exists) return fail(exists.error());
    // Asked before the count is loaded: without the table that query could not even be prepared,
    // and the answer would be the general storage sentence instead of this one.
    if (!*exists) return fail("Sayım bulunamadı.");
    auto session = load_inventory_session(db, session_id);
    if (!session) return fail(session.error());
    auto items = load_inventory_items(db, *session);
    if (!items) return fail(items.error());

    ReportTable report;
    report.kind = "inventory";
    report.title = session->name.empty() ? "Demirbaş Sayımı" : session->name;
    report.headers = report_headers();
    report.rows = map_missing_items_to_report_rows(*items);
    report.summary = std::to_string(report.rows.size()) + " kitap sayımda bulunamadı. Hiçbir kitap kayıp işaretlenmedi.";
    return report;
}

Result<std::filesystem::path> export_inventory_xlsx(sql::Database& db, const std::string& session_id,
                                                    const std::filesystem::path& downloads,
                                                    std::chrono::system_clock::time_point now) {
    auto report = inventory_report(db, session_id);
    if (!report) return fail(report.error());
    const std::string name = "Sorvek_Demirbas_Sayimi_" + local_file_stamp(now) + ".xlsx";
    // The callback borrows the report by reference, so the report must outlive this call. The same
    // name is used again for the returned path, which keeps the answer equal to the file written.
    auto saved = save_workbook_replacing(
        downloads, name, [&](lxw_workbook* workbook) { return fill_missing_books_sheet(workbook, *report); },
        "Excel dosyası kaydedilemedi.");
    if (!saved) return fail(saved.error());
    return downloads / name;
}

}  // namespace sorvek
