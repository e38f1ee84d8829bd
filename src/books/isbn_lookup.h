// The book data of an ISBN: from the school's own copies first, else from the online catalogues,
// whose two answers are merged into one record or explained by one sentence.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "books/book_metadata.h"
#include "books/catalog_sources.h"
#include "common/sql.h"

namespace sorvek {

// Opens the selected database read-only (the look-up holds it until its answer leaves).
using ReadOnlyOpener = std::function<Result<sql::Database>()>;

Result<BookMetadata> lookup_book_metadata(const ReadOnlyOpener& open, std::string_view isbn,
                                          const OnlineServices& services,
                                          std::chrono::milliseconds timeout = kLookupTimeout);

// The first text trimmed when it is not blank, else the second trimmed.
std::string first_non_blank_trimmed(std::string_view first, std::string_view second);

Result<BookMetadata> combine_lookup_outcomes(std::string_view isbn, const OnlineSourceResults& results);

}  // namespace sorvek
