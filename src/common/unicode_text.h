// Small Unicode helpers over UTF-8 text: trimming white space, counting characters, splitting
// into words, walking a text one character at a time and the locale-free upper case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvek {

// The text without white space (the Unicode White_Space property) at either end.
// Trimming stops at a malformed UTF-8 sequence rather than guessing what it was.
std::string_view trim_unicode_whitespace(std::string_view text);

// Number of characters (code points); a malformed byte counts as one character.
std::size_t count_code_points(std::string_view text);

// Whether the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// The pieces of the text between runs of Unicode white space; empty pieces are dropped.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

// One character of UTF-8 text: its code point, negative for a malformed sequence, and its length
// in bytes (at least 1, so a walk always moves on; a malformed sequence may span several bytes).
struct CodePointAt {
    std::int32_t c;
    std::size_t bytes;
};

// The character that starts at byte `at` (at < text.size()).
CodePointAt code_point_at(std::string_view text, std::size_t at);

// Appends the UTF-8 form of a valid code point.
void append_code_point(std::string& out, std::int32_t c);

// Upper case by the locale-independent Unicode mapping: both i and ı become I, ß becomes SS.
std::string upper_case_root(std::string_view text);

}  // namespace sorvek
