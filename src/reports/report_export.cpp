/*
 * Writes one kind of list as a spreadsheet with a single sheet. The kind chooses the source: books
 * and students are read by the queries here, reservations and discipline come from the tables that
 * the reports screen shows. In each case the whole table is in memory before a workbook is begun,
 * so a failed read leaves the folder untouched. The table then goes to the workbook saver through
 * a callback that fills the sheet and reports the first cell or name the library refuses.
 */
#include "reports/report_export.h"

#include <xlsxwriter.h>

#include <string>
#include <vector>

#include "books/book_text.h"
#include "common/unicode_text.h"
#include "reports/date_range.h"
#include "reports/report_table.h"
#include "reports/report_tables.h"
#include "reports/workbook_file.h"

namespace sorvek {

namespace {

// What read_list needs to turn one query into a table. The number of headers is also the number of
// columns read, so the query has to select exactly as many, in the same order.
struct ListSource {
    const char* query;
    const char* title;
    // Goes into the summary after the row count, as in "12 kitap listelendi.".
    const char* unit;
    std::vector<std::string> headers;
    const char* prepare;  // the statement cannot be prepared
    const char* start;    // the query cannot start
    const char* row;      // a row cannot be read
};

// Every column is stored as text; all books whatever their status.
const ListSource kBooks{
    "SELECT kitap_id, COALESCE(isbn, ''), kitap_adi, COALESCE(yazar, ''), "
    "COALESCE(yayinevi, ''), COALESCE(baski_yili, ''), "
    "COALESCE(kategori, ''), COALESCE(cevirmen, ''), "
    "COALESCE(sayfa_sayisi, ''), COALESCE(dil, ''), "
    "COALESCE(raf_no, ''), COALESCE(durum, '') "
    "FROM Kitaplar ORDER BY kitap_adi, kitap_id",
    "Kitaplar",
    "kitap",
    {"Kitap ID", "ISBN", "Kitap Adı", "Yazar", "Yayınevi", "Baskı Yılı", "Kategori", "Çevirmen", "Sayfa Sayısı", "Dil",
     "Raf No", "Durum"},
    "Kitap dışa aktarımı hazırlanamadı.",
    "Kitap kayıtları okunamadı.",
    "Kitap satırları okunamadı.",
};

// Archived and anonymised students too; a missing status sorts first and shows as 'Aktif'.
const ListSource kStudents{
    "SELECT okul_no, COALESCE(okul_birimi, 'Genel'), ad, soyad, "
    "COALESCE(sinif, ''), COALESCE(veli_telefon, ''), COALESCE(durum, 'Aktif') "
    "FROM Ogrenciler ORDER BY durum, sinif, ad, soyad",
    "Öğrenciler",
    "öğrenci",
    {"Okul No", "Okul Birimi", "Ad", "Soyad", "Sınıf", "Veli Telefonu", "Durum"},
    "Öğrenci dışa aktarımı hazırlanamadı.",
    "Öğrenci kayıtları okunamadı.",
    "Öğrenci satırları okunamadı.",
};

// Collects the rows in memory and answers them only when the query has run to its end; one
// unreadable cell gives up the whole list, so no export is short without a word.
Result<ReportTable> read_list(sql::Database& db, std::string_view kind, const ListSource& source) {
    auto st = db.prepare(source.query);
    if (!st) return fail(source.prepare);
    const int columns = static_cast<int>(source.headers.size());
    std::vector<std::vector<std::string>> rows;
    for (bool first = true;; first = false) {
        auto more = st->step();
        // Tells a query that could not start from one that broke off between rows.
        if (!more) return fail(first ? source.start : source.row);
        if (!*more) break;
        std::vector<std::string> cells;
        cells.reserve(source.headers.size());
        for (int column = 0; column < columns; ++column) {
            auto cell = st->optional_text(column);
            if (!cell) return fail(source.row);
            // A NULL in a column that the query does not wrap in COALESCE, such as the book's
            // title or the student's name, becomes an empty cell and the row stays.
            cells.push_back(cell->value_or(std::string()));
        }
        rows.push_back(std::move(cells));
    }
    return build_report_table(std::string(kind), source.title, source.headers, std::move(rows), source.unit);
}

// The first 31 characters (not bytes) of the title.
std::string sheet_name(std::string_view title) {
    // `at` counts bytes while `count` counts characters, and `at` moves by whole characters, so
    // the cut cannot split one. "Öğrenciler" is 10 characters in 12 bytes and passes whole. Excel
    // allows a sheet name 31 characters.
    std::size_t at = 0;
    for (int count = 0; count < 31 && at < title.size(); ++count) at += code_point_at(title, at).bytes;
    return std::string(title.substr(0, at));
}

// One sheet named by the title: the bold, centred header row, then every cell as text (numbers and
// dates included, and a text starting "=" stays text), and the columns as wide as their longest text.
Status fill_sheet(lxw_workbook* workbook, const ReportTable& table) {
    const std::string name = sheet_name(table.title);
    // Checked before the sheet is added, because the library refuses more than length, for example
    // a name with a slash or a colon in it.
    if (workbook_validate_sheet_name(workbook, name.c_str()) != LXW_NO_ERROR) return fail("Excel sayfa adı oluşturulamadı.");
    // The sheet, like the format below, belongs to the workbook and is released with it; nothing
    // here may free them.
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str());
    if (!sheet) return fail("Excel sayfa adı oluşturulamadı.");
    lxw_format* header = workbook_add_format(workbook);
    if (!header) return fail("Excel başlıkları yazılamadı.");
    format_set_bold(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    for (std::size_t column = 0; column < table.headers.size(); ++column) {
        if (worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), table.headers[column].c_str(), header) !=
            LXW_NO_ERROR)
            return fail("Excel başlıkları yazılamadı.");
    }
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        // Sheet row 0 holds the headers, so table row n lands in sheet row n + 1. With the
        // format's 1,048,576 rows this leaves room for 1,048,575 records. The test stands before
        // the cast to the library's narrower row type.
        if (row + 1 >= LXW_ROW_MAX) return fail("Excel satırları yazılamadı.");
        const auto& cells = table.rows[row];
        for (std::size_t column = 0; column < cells.size(); ++column) {
            // Without a format the library writes no cell for an empty text and still reports
            // success. A text over its limit of 32,767 characters is an error and ends the export.
            if (worksheet_write_string(sheet, static_cast<lxw_row_t>(row + 1), static_cast<lxw_col_t>(column),
                                       cells[column].c_str(), nullptr) != LXW_NO_ERROR)
                return fail("Excel satırları yazılamadı.");
        }
    }
    const auto widths = fitted_column_widths(table.headers, table.rows);
    for (std::size_t column = 0; column < widths.size(); ++column)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), widths[column], nullptr);
    return {};
}

}  // namespace

Result<ExportedReport> export_report(sql::Database& db, std::string_view kind, std::string_view start_date,
                                     std::string_view end_date, const std::filesystem::path& folder,
                                     std::string_view today) {
    // Starts as the refusal and is replaced by the branch that knows the kind, so an unknown kind
    // falls through to the test below with this sentence.
    Result<ReportTable> table = fail("Bilinmeyen dışa aktarım türü.");
    if (kind == "loan_history") {
        // The only use of the two dates. The other kinds export everything they have, and an empty
        // or malformed date does not stop them.
        if (auto range = check_date_range(start_date, end_date); !range) return fail(range.error());
        return fail("Ödünç ve iade hareketleri PDF olarak indirilir.");
    } else if (kind == "books") {
        table = read_list(db, kind, kBooks);
    } else if (kind == "students") {
        table = read_list(db, kind, kStudents);
    } else if (kind == "reservations") {
        table = get_report(db, "reservations", today);
    } else if (kind == "discipline") {
        table = load_discipline_cash_history(db);
    }
    if (!table) return fail(table.error());

    // By now the kind is one of the four names accepted above, so no free text from the caller
    // reaches the file name. The name carries no date: the next export of a kind takes the place
    // of the last.
    const std::string name = "Sorvek_" + std::string(kind) + ".xlsx";
    // The callback holds the table by reference, which is enough because the table lives until
    // this function returns. An error from fill_sheet is the callback's own answer.
    auto saved = save_workbook_replacing(
        folder, name, [&](lxw_workbook* workbook) { return fill_sheet(workbook, *table); }, "Excel dosyası kaydedilemedi.");
    if (!saved) return fail(saved.error());
    return ExportedReport{folder / name, table->rows.size()};
}

std::string export_report_answer(const ExportedReport& exported) {
    return std::to_string(exported.rows) + " kayıt Excel dosyasına aktarıldı: " + to_valid_utf8(exported.path.string());
}

}  // namespace sorvek
