// Free text turned into a safe piece of a file name.
#pragma once

#include <string>
#include <string_view>

namespace sorvek {

// Character by character: a letter or digit in the Unicode sense (Alphabetic, or a numeric
// category) stays, with only "A"–"Z" lower-cased; every other character (blank, punctuation,
// symbol, control, a malformed byte) becomes "_". As many characters out as in; runs of "_" and
// the ends are left to the caller.
std::string sanitize_file_name_part(std::string_view text);

}  // namespace sorvek
