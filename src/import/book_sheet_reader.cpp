/*
 * Turns a librarian's book spreadsheet into import rows of plain text. The sheet's first row is
 * reduced to header keys, the alias list of each field is matched against those keys, and the
 * columns found decide which cell of a later row fills which field. Title and author must have a
 * column; another field without one stays empty in every row. The outcome is all or nothing: a
 * failure gives one Turkish sentence for the user and no rows.
 */
#include "import/book_sheet_reader.h"

#include <algorithm>

#include "common/turkish_text.h"
#include "import/text_keys.h"

namespace sorvek::book_import {

namespace {

using Aliases = std::vector<std::string_view>;

// The aliases are lower-case ASCII because they are compared with normalised keys, not with
// headers as typed; a new one must be written in that form to match.
const Aliases kTitle = {"kitap adi", "kitap ismi", "eser adi", "baslik", "title", "kitap"};
const Aliases kAuthor = {"yazar", "yazari", "yazar adi", "author", "eser sahibi"};
const Aliases kBookId = {"demirbas",  "demirbas no", "demirbas numarasi", "kitap id",
                         "envanter no", "barkod",    "barkod no",         "barkod id"};
const Aliases kIsbn = {"isbn", "isbn no", "isbn numarasi", "ean", "ean13"};
const Aliases kPublisher = {"yayinevi", "yayinci", "publisher"};
const Aliases kCategory = {"kategori", "tur", "kitap turu", "category"};
const Aliases kShelf = {"raf", "raf no", "raf numarasi", "shelf"};

std::string without_blanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

constexpr const char* kUnopened = "Demirbaş Excel dosyası açılamadı.";

std::string sheet_error_sentence(import::SheetError error) {
    switch (error) {
        case import::SheetError::open_failed: return kUnopened;
        case import::SheetError::no_worksheet: return "Excel dosyasında çalışma sayfası bulunamadı.";
        case import::SheetError::sheet_unreadable: return "Excel çalışma sayfası okunamadı.";
    }
    return "Excel çalışma sayfası okunamadı.";
}

// The sentences of a file refused for its kind or size name it, as the class-list import names
// every file it could not read.
std::string named(std::string_view path, const std::string& sentence) {
    return import::source_file_name(path, "Excel dosyası") + ": " + sentence;
}

bool row_is_blank(const import::SheetRow& row) {
    // A row without cells is blank too, since all_of is true for an empty range.
    return std::all_of(row.cells.begin(), row.cells.end(),
                       [](const import::SheetCell& cell) { return trim_unicode(cell.text).empty(); });
}

}  // namespace

std::string normalize_header_key(std::string_view text) {
    return import::fold_header_key(import::unicode_lower(trim_unicode(text)));
}

// Cells must come in ascending column order, as the last one sets the number of keys. With the
// last header in column 6, a width of 20 gives 7 keys; a width of 4 gives 4, and the cells from
// column 4 on are dropped.
std::vector<std::string> normalize_header_row(const import::SheetRow& header, std::uint32_t width) {
    // Columns right of the last header cell have empty keys, which match no alias.
    const std::uint32_t used = header.cells.empty() ? 0 : header.cells.back().column + 1;
    std::vector<std::string> keys(std::min(width, used));
    for (const auto& cell : header.cells)
        if (cell.column < width) keys[cell.column] = normalize_header_key(cell.text);
    return keys;
}

std::optional<std::uint32_t> find_header_column(const std::vector<std::string>& keys,
                                                const Aliases& aliases) {
    auto first = [&](auto&& passes) -> std::optional<std::uint32_t> {
        for (std::uint32_t column = 0; column < keys.size(); ++column)
            for (std::string_view alias : aliases)
                if (passes(keys[column], alias)) return column;
        return std::nullopt;
    };
    // Each kind of match runs over all columns before the next kind starts. With "kitap turu" in
    // column 0 and "kitap adi" in column 1 the title is column 1, although column 0 contains the
    // alias "kitap".
    if (auto c = first([](const std::string& key, std::string_view alias) { return key == alias; }))
        return c;
    if (auto c = first([](const std::string& key, std::string_view alias) {
            return !key.empty() && without_blanks(key) == without_blanks(alias);
        }))
        return c;
    return first([](const std::string& key, std::string_view alias) {
        // Without the length limit the alias "tur" would take a header such as "kultur" for the
        // category.
        return alias.size() > 4 && key.find(alias) != std::string::npos;
    });
}

std::string read_import_cell(const import::SheetRow& row, std::optional<std::uint32_t> column) {
    if (!column) return {};
    const std::string* text = import::find_cell(row, *column);
    if (text == nullptr) return {};
    return import::strip_whole_number_suffix(trim_unicode(*text));
}

Result<std::vector<BookImportRow>> read_book_import_workbook(std::string_view path) {
    auto file = import::read_import_sheet(std::string(path));
    if (!file) {
        const std::string sentence = import::import_file_sentence(kUnopened, file.error());
        return fail(file.error().refused ? named(path, sentence) : sentence);
    }
    // There are two layers of failure: the outer result stands for the file, the inner one for the
    // sheet within it, so both are tested before any row is touched.
    const auto& sheet = *file;
    if (!sheet) return fail(sheet_error_sentence(sheet.error()));
    // Must come before front() and before size() - 1 below, which would wrap to a huge count for
    // zero rows.
    if (sheet->rows.empty()) return fail("Excel dosyasında sütun başlığı bulunamadı.");

    const auto keys = normalize_header_row(sheet->rows.front(), sheet->width);
    const auto title = find_header_column(keys, kTitle);
    if (!title) return fail("Excel dosyasında kitap adı sütunu bulunamadı.");
    const auto author = find_header_column(keys, kAuthor);
    if (!author) return fail("Excel dosyasında yazar sütunu bulunamadı.");
    const auto book_id = find_header_column(keys, kBookId);
    const auto isbn = find_header_column(keys, kIsbn);
    const auto publisher = find_header_column(keys, kPublisher);
    const auto category = find_header_column(keys, kCategory);
    const auto shelf = find_header_column(keys, kShelf);

    const std::string source = import::source_file_name(path, "Bilinmeyen Excel");
    std::vector<BookImportRow> rows;
    rows.reserve(std::min(sheet->rows.size() - 1, import::kMaxImportRows));
    for (std::size_t i = 1; i < sheet->rows.size(); ++i) {
        const import::SheetRow& row = sheet->rows[i];
        if (row_is_blank(row)) continue;
        // Tested after the blank check and before adding, so blank rows do not count and exactly
        // kMaxImportRows rows still pass; one more refuses the whole file.
        if (rows.size() == import::kMaxImportRows)
            return fail(named(path, "Excel çalışma sayfası okunamadı. " + import::too_many_rows_sentence()));
        BookImportRow out;
        out.sourceFile = source;
        // Taken from the row's own index, not from the size of `rows`, so skipped blank rows still
        // use up their numbers: index 4 becomes 5.
        out.rowNumber = row.index + 1;
        out.bookId = import::unicode_upper(read_import_cell(row, book_id));
        out.isbn = read_import_cell(row, isbn);
        out.title = read_import_cell(row, title);
        out.author = read_import_cell(row, author);
        out.publisher = read_import_cell(row, publisher);
        out.category = read_import_cell(row, category);
        out.shelf = import::unicode_upper(read_import_cell(row, shelf));
        rows.push_back(std::move(out));
    }
    return rows;
}

}  // namespace sorvek::book_import
