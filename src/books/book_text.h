// Text rules of the catalogue: trimmed copies, the general (not Turkish) upper-casing of inventory
// numbers and shelves, and UTF-8 checks for what the database hands back.
#pragma once

#include <string>
#include <string_view>

#include "common/unicode_text.h"  // is_valid_utf8, upper_case_root

namespace sorvek {

// A copy of `text` without Unicode white space at either end.
std::string trimmed(std::string_view text);

// Trimmed, then upper-cased: the stored form of inventory numbers and shelves.
std::string normalize_book_code(std::string_view text);

bool is_ascii_digits(std::string_view text);  // true for the empty text too

}  // namespace sorvek
