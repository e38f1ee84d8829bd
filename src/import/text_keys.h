// Text rules shared by the importers: header keys, Unicode case mappings, the ".0" rules of
// cell texts and UTF-8 checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvek::import {

// Appends one character per code point of `input`: ASCII letters and digits as they are, every
// other character (accented and combining ones included) as one blank.
void replace_non_alphanumeric_with_space(std::string_view input, std::string& output);

// The Unicode default (root locale) full case mappings.
std::string unicode_upper(std::string_view text);
std::string unicode_lower(std::string_view text);

// ı→i, ö→o, ğ→g, ü→u, ş→s, ç→c, then ASCII letters and digits only, single blanks.
std::string fold_header_key(std::string_view lowered);

bool is_valid_utf8(std::string_view text);

// Words split at Unicode white space, empty pieces dropped.
std::vector<std::string> split_unicode_words(std::string_view text);

// "1234.0" → "1234": only a text of ASCII digits followed by one ".0" loses it.
std::string strip_whole_number_suffix(std::string text);
// Removes ".0" from the end for as long as the text ends with it ("1.0.0" → "1").
std::string strip_trailing_point_zeros(std::string text);

// The last path component as text, or `fallback` when there is none or it is not UTF-8.
std::string source_file_name(std::string_view path, std::string_view fallback);

}  // namespace sorvek::import
