/*
 * Reads class lists from CSV files and workbooks into student rows of one common form. Both
 * readers turn the first row into header keys, let find_columns locate the fields, skip blank rows
 * and pass each remaining one through normalize_import_row, so the source format does not affect
 * how values are normalised. That step also settles the school unit, from the unit text or else
 * from the class. A failure returns a single sentence and discards the rows gathered so far. The
 * comparison and grade helpers work on single rows or labels and read no file.
 */
#include "import/class_list_reader.h"

#include <algorithm>

#include "common/turkish_text.h"
#include "import/csv_reader.h"
#include "import/import_file.h"
#include "import/text_keys.h"

namespace sorvek::student_import {

namespace {

using Aliases = std::vector<std::string_view>;

const Aliases kNumber = {"no", "numara", "okul no", "okul numarasi", "ogrenci no", "ogr no", "school no", "id"};
// The short aliases "ad", "adi" and "name" match only a whole key, blanks aside. That keeps
// "soyadi" and "last name" from being taken for the first name, so a longer alias added here
// should not occur inside a last-name header.
const Aliases kFirstName = {"ad", "isim", "adi", "ogrenci adi", "ogr ad", "name", "first name"};
const Aliases kLastName = {"soyad", "soyadi", "ogrenci soyadi", "surname", "last name"};
const Aliases kClass = {"sinif", "sube", "sinifi", "subesi", "sinif sube", "class"};
const Aliases kUnit = {"okul birimi", "birim", "okul turu", "kurum turu"};

// The four plain indexes are required and exist once find_columns succeeds; only the unit may be
// absent.
struct Columns {
    std::uint32_t number, first_name, last_name, class_name;
    std::optional<std::uint32_t> unit;
};

// Finds the columns in table order; the first missing required one ends with its sentence,
// which names the reader ("CSV" or "Excel").
Result<Columns> find_columns(const std::vector<std::string>& keys, std::string_view reader) {
    const std::string prefix = std::string(reader) + " dosyasında ";
    const auto number = find_header_column(keys, kNumber);
    if (!number) return fail(prefix + "okul numarası sütunu bulunamadı.");
    const auto first = find_header_column(keys, kFirstName);
    if (!first) return fail(prefix + "öğrenci adı sütunu bulunamadı.");
    const auto last = find_header_column(keys, kLastName);
    if (!last) return fail(prefix + "öğrenci soyadı sütunu bulunamadı.");
    const auto class_name = find_header_column(keys, kClass);
    if (!class_name) return fail(prefix + "sınıf sütunu bulunamadı.");
    // A missing unit column is no error: the unit text is then empty and infer_school_unit falls
    // back on the class.
    return Columns{*number, *first, *last, *class_name, find_header_column(keys, kUnit)};
}

std::string without_blanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

bool starts_with_digit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// The number formed by the leading ASCII digits when it lies in 0..255.
std::optional<std::uint8_t> leading_number(std::string_view text) {
    if (!starts_with_digit(text)) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing inside the loop keeps the value from overflowing on a long run of digits, as it
        // can reach at most 2559 before being refused. "10/A" gives 10, "256" gives none.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// Compares lists of words, so the words and their order count, not the spacing between them.
bool same_words(std::string_view a, std::string_view b) {
    return import::split_unicode_words(a) == import::split_unicode_words(b);
}

std::string csv_field(const std::vector<std::string>& fields, std::optional<std::uint32_t> column) {
    // Records may be shorter than the header; a field beyond the end reads as empty instead of
    // failing the file.
    if (!column || *column >= fields.size()) return {};
    return trim_unicode(fields[*column]);
}

}  // namespace

// Upper-cases by Turkish rules before lower-casing, unlike the book reader's key, which is only
// trimmed and lower-cased. The aliases above must equal what this chain produces.
std::string normalize_student_header_key(std::string_view text) {
    return import::fold_header_key(import::unicode_lower(to_turkish_upper(text)));
}

std::optional<std::uint32_t> find_header_column(const std::vector<std::string>& keys, const Aliases& aliases) {
    // One pass over the columns: any kind of match in an earlier column beats an exact key further
    // right. The book reader's function of the same name ranks the kinds of match first, so the
    // two are not interchangeable.
    for (std::uint32_t column = 0; column < keys.size(); ++column) {
        const std::string& key = keys[column];
        for (std::string_view alias : aliases) {
            if (key == alias || without_blanks(key) == without_blanks(alias) ||
                (alias.size() > 4 && key.find(alias) != std::string::npos)) {
                return column;
            }
        }
    }
    return std::nullopt;
}

std::string infer_school_unit(std::string_view unit, std::string_view class_name) {
    const std::string key = to_turkish_upper(unit);
    // Whole texts are compared, after upper-casing. The five result names are themselves found
    // here once upper-cased, so a row normalised twice keeps its unit; "GENEL" given as the unit
    // also stops the class from being consulted.
    static const std::pair<std::string_view, std::string_view> kUnits[] = {
        {"AL", "Lise"},          {"AMP", "Lise"},         {"İHL", "Lise"},          {"AİHL", "Lise"},
        {"LİSE", "Lise"},        {"OO", "Ortaokul"},      {"İHO", "Ortaokul"},      {"ORTAOKUL", "Ortaokul"},
        {"İO", "İlkokul"},       {"İLKOKUL", "İlkokul"},  {"ANAOKULU", "Anaokulu"}, {"ANASINIFI", "Anaokulu"},
        {"ANA SINIFI", "Anaokulu"}, {"GENEL", "Genel"}};
    for (const auto& [text, name] : kUnits)
        if (key == text) return std::string(name);
    if (class_name.starts_with("ANA/")) return "Anaokulu";
    if (class_name.starts_with("HAZIRLIK/")) return "Lise";
    const auto grade = leading_number(class_name);
    // No leading number, 0, and anything above 12 end as Genel. Otherwise "4/B" gives İlkokul,
    // "5/A" Ortaokul and "9/C" Lise.
    if (!grade || *grade == 0 || *grade > 12) return "Genel";
    if (*grade <= 4) return "İlkokul";
    if (*grade <= 8) return "Ortaokul";
    return "Lise";
}

std::optional<std::uint8_t> class_grade(std::string_view class_label) {
    const std::string label = to_turkish_upper(class_label);
    // Must be tested first, because such a label has no leading digit and would otherwise give
    // none. A label like "0/A" also yields 0, so 0 alone does not prove a preparatory class.
    if (label.starts_with("HAZIRLIK/")) return 0;
    return leading_number(label);
}

bool same_number_and_name(const StudentImportRow& row, std::string_view stored_school_number,
                          std::string_view stored_first_name, std::string_view stored_last_name) {
    // Only the stored names are upper-cased here; the row must already have been through
    // normalize_import_row, or equal names in different case would not agree.
    return stored_school_number == row.schoolNumber &&
           same_words(to_turkish_upper(stored_first_name), row.firstName) &&
           same_words(to_turkish_upper(stored_last_name), row.lastName);
}

StudentImportRow normalize_import_row(StudentImportRow row) {
    row.sourceFile = trim_unicode(row.sourceFile);
    row.schoolNumber = import::unicode_upper(trim_unicode(row.schoolNumber));
    row.firstName = to_turkish_upper(row.firstName);
    row.lastName = to_turkish_upper(row.lastName);
    row.className = to_turkish_upper(row.className);
    // Needs the class upper-cased by the line above, since the prefixes "ANA/" and "HAZIRLIK/" are
    // compared in capitals.
    row.schoolUnit = infer_school_unit(row.schoolUnit, row.className);
    return row;
}

std::string spreadsheet_cell_text(const import::SheetRow& row, std::optional<std::uint32_t> column) {
    if (!column) return {};
    const std::string* text = import::find_cell(row, *column);
    if (text == nullptr) return {};
    return import::strip_trailing_point_zeros(trim_unicode(*text));
}

Result<std::vector<StudentImportRow>> parse_student_csv(std::string_view path) {
    const auto bytes = import::read_import_file(std::string(path));
    if (!bytes) return fail(import::import_file_sentence("CSV dosyası okunamadı.", bytes.error()));

    const std::string source = import::source_file_name(path, "Bilinmeyen CSV");
    // Three states: unset until a header record arrives, an error when a required column is
    // missing, and otherwise the columns used for every later record.
    std::optional<Result<Columns>> columns;  // set by the header record
    std::optional<std::string> failure;
    std::vector<StudentImportRow> rows;
    import::for_each_csv_record(*bytes, import::choose_csv_delimiter(*bytes), [&](const import::CsvRecord& record) {
        if (!columns) {
            if (!record.valid_utf8) {
                failure = "CSV dosyasında sütun başlığı bulunamadı.";
                return false;
            }
            std::vector<std::string> keys;
            for (const auto& field : record.fields) keys.push_back(normalize_student_header_key(field));
            columns = find_columns(keys, "CSV");
            // Answering false on a missing column stops the reading at once; the error stays in
            // `columns` and is returned after the loop.
            return columns->has_value();
        }
        if (!record.valid_utf8) {
            failure = "CSV dosyasında bozuk bir satır bulundu.";
            return false;
        }
        // Catches records made only of delimiters, such as ";;;", which the CSV reader does
        // deliver, unlike empty lines.
        if (std::all_of(record.fields.begin(), record.fields.end(),
                        [](const std::string& f) { return trim_unicode(f).empty(); })) {
            return true;
        }
        if (rows.size() == import::kMaxImportRows) {
            failure = "CSV dosyası okunamadı. " + import::too_many_rows_sentence();
            return false;
        }
        const Columns& c = **columns;
        // The values follow the member order of StudentImportRow, with the unit before the names.
        // All are strings, so a swapped pair would compile unnoticed.
        rows.push_back(normalize_import_row({source, csv_field(record.fields, c.number), csv_field(record.fields, c.unit),
                                             csv_field(record.fields, c.first_name),
                                             csv_field(record.fields, c.last_name),
                                             csv_field(record.fields, c.class_name)}));
        return true;
    });
    // Goes before the column checks: a first record with bad UTF-8 leaves `columns` unset and
    // would otherwise be reported as a missing number column.
    if (failure) return fail(*failure);
    // A file without any record has no header: its columns are looked for among no keys.
    if (!columns) columns = find_columns({}, "CSV");
    if (!*columns) return std::unexpected(columns->error());
    return rows;
}

Result<std::vector<StudentImportRow>> parse_student_workbook(std::string_view path) {
    auto file = import::read_import_sheet(std::string(path));
    if (!file) return fail(import::import_file_sentence("Excel dosyası açılamadı.", file.error()));
    const auto& sheet = *file;
    if (!sheet) {
        switch (sheet.error()) {
            case import::SheetError::open_failed: return fail("Excel dosyası açılamadı.");
            case import::SheetError::no_worksheet: return fail("Excel dosyasında çalışma sayfası bulunamadı.");
            case import::SheetError::sheet_unreadable: return fail("Excel çalışma sayfası okunamadı.");
        }
    }
    if (sheet->rows.empty()) return fail("Excel dosyasında sütun başlığı bulunamadı.");

    const auto& header = sheet->rows.front();
    std::vector<std::string> keys(header.cells.back().column + 1);
    for (const auto& cell : header.cells) keys[cell.column] = normalize_student_header_key(cell.text);
    const auto columns = find_columns(keys, "Excel");
    if (!columns) return std::unexpected(columns.error());

    const std::string source = import::source_file_name(path, "Bilinmeyen Excel");
    std::vector<StudentImportRow> rows;
    for (std::size_t i = 1; i < sheet->rows.size(); ++i) {
        const auto& row = sheet->rows[i];
        if (std::all_of(row.cells.begin(), row.cells.end(),
                        [](const import::SheetCell& c) { return trim_unicode(c.text).empty(); })) {
            continue;
        }
        // As in the CSV reader, the limit counts only non-blank rows, and exceeding it gives up
        // the whole list rather than cutting it short.
        if (rows.size() == import::kMaxImportRows)
            return fail("Excel çalışma sayfası okunamadı. " + import::too_many_rows_sentence());
        rows.push_back(normalize_import_row({source, spreadsheet_cell_text(row, columns->number),
                                             spreadsheet_cell_text(row, columns->unit),
                                             spreadsheet_cell_text(row, columns->first_name),
                                             spreadsheet_cell_text(row, columns->last_name),
                                             spreadsheet_cell_text(row, columns->class_name)}));
    }
    return rows;
}

}  // namespace sorvek::student_import
