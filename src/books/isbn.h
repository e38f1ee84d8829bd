// ISBN texts: the stored form, the comparison form and whether two texts name the same book.
// Pure text operations; none can fail.
#pragma once

#include <string>
#include <string_view>

namespace sorvek {

// Only the ASCII digits and "X" of the text, in order ("x" written as "X"); every other character,
// non-ASCII digits included, is dropped. No length rule.
std::string normalize_isbn(std::string_view text);

// The normalised text, except that a valid ISBN-10 becomes the ISBN-13 of the same book.
std::string canonical_isbn(std::string_view text);

// True when both texts have the same canonical form.
bool isbns_match(std::string_view a, std::string_view b);

}  // namespace sorvek
