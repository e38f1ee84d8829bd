// Turkish text rules over UTF-8 (ICU underneath, root locale). The general Unicode mappings pair
// the dotted and dotless i the English way (i ↔ I) and would lose the distinction Turkish names
// depend on, so those two letters are handled first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvek {

// Removes every Unicode White_Space character at both ends; nothing inside.
std::string trim_unicode(std::string_view text);

// Trim, then i → İ and ı → I, then the Unicode default (root locale) full upper-case mapping
// ("ş" → "Ş", "ß" → "SS"). Used for student names, class labels and class-list headers.
// Malformed UTF-8 bytes pass unchanged.
std::string to_turkish_upper(std::string_view text);

// Character by character: "I", "İ", "ı" and "i" become "i", every other character its default
// lower-case mapping. Nothing is trimmed and accents stay ("Ş" → "ş"). Used where student texts
// are compared without regard to case.
std::string fold_turkish_lower(std::string_view text);

// Number of code points, the unit every length limit counts in.
std::size_t code_point_length(std::string_view text);

}  // namespace sorvek
