// Turkish case rules over UTF-8 text. The general Unicode mappings (ICU, root locale) are used,
// with the dotted and dotless i handled first, since the general mappings pair them the English
// way (i ↔ I) and would lose the distinction Turkish names depend on.
#pragma once

#include <string>
#include <string_view>

namespace sorvek {

// Trimmed of Unicode white space, "i" → "İ" and "ı" → "I", then the default full upper-case
// mapping ("ş" → "Ş", "ß" → "SS"). Used for student names, class labels and class-list headers.
std::string to_turkish_upper(std::string_view text);

// Character by character: "I", "İ", "ı" and "i" become "i", every other character its default
// lower-case mapping. Nothing is trimmed and accents stay ("Ş" → "ş"). Used where student texts
// are compared without regard to case.
std::string fold_turkish_lower(std::string_view text);

}  // namespace sorvek
