// A small CSV reader: one-byte delimiter, double-quote quoting with doubled quotes inside,
// records ended by CR, LF or CR LF, a leading UTF-8 byte-order mark skipped, records of any
// length. Each record says whether it is valid UTF-8, so callers can refuse a bad one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvek::import {

struct CsvRecord {
    std::vector<std::string> fields;
    bool valid_utf8 = true;
};

// Hands each record in turn to `each`, which answers false to stop; empty lines yield no record.
// One record is held at a time, so a long file costs no more than its longest record.
// False when `each` stopped the reading.
bool for_each_csv_record(std::string_view bytes, char delimiter, const std::function<bool(const CsvRecord&)>& each);

// Every record at once.
std::vector<CsvRecord> parse_csv(std::string_view bytes, char delimiter);

// The class-list rule: count semicolons, commas and tabs before the first line feed; the tab
// unless it is outnumbered by the others, then the semicolon when it beats the comma, else the
// comma.
char choose_csv_delimiter(std::string_view bytes);

}  // namespace sorvek::import
