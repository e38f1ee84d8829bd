// The book data found for one ISBN, which the page's book form takes over, and the cover-address
// rule shared by the look-ups.
#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

struct BookMetadata {
    std::string isbn, title, author, publisher, publication_year, category, translator, page_count,
        language, cover_url, source, source_label;
};

// Source codes and the labels the page shows for them.
inline constexpr std::string_view kSourceExistingCopy = "existing_copy";
inline constexpr std::string_view kSourceOpenLibrary = "openlibrary";
inline constexpr std::string_view kSourceOpenLibrarySearch = "openlibrary_search";
inline constexpr std::string_view kSourceGoogleBooks = "google_books";
inline constexpr std::string_view kSourceMerge = "merge";

// The label of a source code; empty for a code that is not one of the five.
std::string_view source_label(std::string_view source);

// The trimmed address when it begins "https://", the same with "http://" turned into "https://",
// and the empty text for anything else (case-sensitive).
std::string force_https_url(std::string_view url);

Json to_json(const BookMetadata& metadata);

}  // namespace sorvek
