// Telling a scanned or typed code apart: a book's inventory number, or the school number of one
// or several active students. Reads only.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "circulation/desk_lookups.h"

namespace sorvek {

struct ScanNotFound {
    std::string code;  // the code after trimming
};

// A book; one student; several students sharing the number (two or more); or nothing.
using ScanLookupResult = std::variant<BookMatch, StudentChoice, std::vector<StudentChoice>, ScanNotFound>;

Json to_json(const ScanLookupResult& result);

// The book wins when the code is both an inventory number and a school number.
Result<ScanLookupResult> identify_barcode(sql::Database& db, std::string_view code);

}  // namespace sorvek
