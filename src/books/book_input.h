// The one check-and-normalise step every path runs before it writes a book into Kitaplar.
#pragma once

#include "app/command_records.h"
#include "common/result.h"

namespace sorvek {

// The input in its stored form (texts trimmed, inventory number and shelf upper-cased, ISBN
// normalised), or the first failed rule's sentence.
Result<BookInput> validate_book_input(BookInput input);

}  // namespace sorvek
