// Small Unicode helpers over UTF-8 text: trimming white space and counting characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvek {

// The text without white space (the Unicode White_Space property) at either end.
// Trimming stops at a malformed UTF-8 sequence rather than guessing what it was.
std::string_view trim_unicode_whitespace(std::string_view text);

// Number of characters (code points); a malformed byte counts as one character.
std::size_t count_code_points(std::string_view text);

// Whether the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Upper case by the locale-independent Unicode mapping: both i and ı become I, ß becomes SS.
std::string upper_case_root(std::string_view text);

}  // namespace sorvek
