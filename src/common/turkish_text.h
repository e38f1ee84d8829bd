// Small Unicode text helpers for Turkish names and labels (ICU underneath).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvek {

// Removes every Unicode White_Space character at both ends; nothing inside.
std::string trim_unicode(std::string_view text);

// Trim, then i → İ and ı → I, then the Unicode default (root locale) full upper-case mapping.
// The two Turkish letters go first because the general mapping would turn i into I.
std::string to_turkish_upper(std::string_view text);

// Number of code points, the unit every length limit counts in.
std::size_t code_point_length(std::string_view text);

}  // namespace sorvek
