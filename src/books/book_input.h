// A book as the page sends it, its readers, and the one check-and-normalise step every path runs
// before it writes a book into Kitaplar.
#pragma once

#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

struct BookInput {
    std::string book_id, isbn, title, author, publisher, publication_year, category, translator,
        page_count, language, shelf, cover_url;
};

Result<BookInput> deserialize_book_input(const Json& value);
Result<std::vector<BookInput>> deserialize_book_inputs(const Json& value);

// The input in its stored form (texts trimmed, inventory number and shelf upper-cased, ISBN
// normalised), or the first failed rule's sentence.
Result<BookInput> validate_book_input(BookInput input);

}  // namespace sorvek
