/*
 * Splits CSV text into records in one forward pass over the bytes. Bytes gather in a field, a
 * delimiter moves the field into the current record, and a line end or the end of the text hands
 * the record to the callback. The same record object is reused, so a callback must copy what it
 * wants to keep.
 */
#include "import/csv_reader.h"

#include <algorithm>

#include "import/text_keys.h"

namespace sorvek::import {

char choose_csv_delimiter(std::string_view bytes) {
    const std::string_view line = bytes.substr(0, bytes.find('\n'));
    const auto semicolons = std::count(line.begin(), line.end(), ';');
    const auto commas = std::count(line.begin(), line.end(), ',');
    const auto tabs = std::count(line.begin(), line.end(), '\t');
    // A tie goes to the tab, so a header line with no delimiter at all gives the tab. Equal
    // semicolons and commas give the comma.
    if (tabs < std::max(semicolons, commas)) return semicolons > commas ? ';' : ',';
    return '\t';
}

bool for_each_csv_record(std::string_view bytes, char delimiter, const std::function<bool(const CsvRecord&)>& each) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    CsvRecord record;
    std::string field;
    // Tells an empty line, which is dropped, from a line holding only "", which is a record with
    // one empty field.
    bool record_has_bytes = false;
    std::size_t i = 0;

    auto end_field = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
    };
    // False when `each` asks to stop.
    auto end_record = [&] {
        bool go_on = true;
        if (record_has_bytes) {
            end_field();
            record.valid_utf8 = std::all_of(record.fields.begin(), record.fields.end(),
                                            [](const std::string& f) { return is_valid_utf8(f); });
            go_on = each(record);
        }
        record.fields.clear();
        record.valid_utf8 = true;
        field.clear();
        record_has_bytes = false;
        return go_on;
    };

    while (i < bytes.size()) {
        const char c = bytes[i];
        // A quote opens quoting only at the start of a field; in ab"c it is ordinary text.
        if (c == '"' && field.empty()) {
            // A quoted field; text after the closing quote up to the delimiter is kept.
            record_has_bytes = true;
            ++i;
            // Delimiters and line ends are plain text in here, so an unclosed quote takes in the
            // rest of the input.
            while (i < bytes.size()) {
                if (bytes[i] == '"') {
                    if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += bytes[i++];
            }
        } else if (c == delimiter) {
            record_has_bytes = true;
            end_field();
            ++i;
        } else if (c == '\r' || c == '\n') {
            if (!end_record()) return false;
            i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        } else {
            record_has_bytes = true;
            field += c;
            ++i;
        }
    }
    // Delivers a last record that has no line end.
    return end_record();
}

std::vector<CsvRecord> parse_csv(std::string_view bytes, char delimiter) {
    std::vector<CsvRecord> records;
    for_each_csv_record(bytes, delimiter, [&](const CsvRecord& record) {
        records.push_back(record);
        return true;
    });
    return records;
}

}  // namespace sorvek::import
