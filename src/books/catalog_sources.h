// The online leg of the ISBN look-up: Open Library (books service, then its search service) and
// Google Books, each answer sorted into one outcome; and the Google Books connection test.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "books/book_metadata.h"
#include "books/catalog_client.h"
#include "books/google_books_records.h"
#include "common/json.h"
#include "common/sql.h"

namespace sorvek {

enum class CatalogFailure { Unavailable, QuotaExceeded, KeyRejected, InvalidAnswer };

// The sentence a failure is reported with.
std::string_view catalog_failure_sentence(CatalogFailure failure);

struct NotFound {};
// Found (a complete record), not found, or failed.
using SourceOutcome = std::variant<BookMetadata, NotFound, CatalogFailure>;

struct OnlineSourceResults {
    SourceOutcome open_library_outcome;
    SourceOutcome google_books_outcome;
};

// The fixed ISBN of the connection test.
inline constexpr std::string_view kGoogleTestIsbn = "9789754589023";

// The answer of one request sorted: a JSON object, or why it cannot be used. `google_books`
// switches on the status rules only Google Books answers need.
std::variant<Json, CatalogFailure> classify_catalog_answer(const std::optional<HttpAnswer>& answer, bool google_books);

// Sends the request and classifies its answer.
std::variant<Json, CatalogFailure> send_catalog_request(CatalogClient& client, std::string_view base,
                                                        std::string_view path, const QueryParameters& query,
                                                        bool google_books);

// Readers of answers; a member that is missing or of another kind counts as empty.
std::string read_text_member(const Json& value, std::string_view name);
std::string join_array_texts(const Json& value, std::string_view name);
std::vector<std::string> collect_name_members(const Json& elements);
std::vector<std::string> collect_first_name_members(const Json& elements, std::size_t limit);
const Json* pick_search_document(const Json& documents, std::string_view isbn);
const GoogleItem* pick_google_item(const std::vector<GoogleItem>& items, std::string_view isbn);

// Records of one service's answer for the requested ISBN.
BookMetadata map_open_library_book(const Json& book, std::string_view isbn, const OnlineServices& services);
BookMetadata map_open_library_search(const Json& document, std::string_view isbn, const OnlineServices& services);
BookMetadata map_google_volume(const GoogleVolume& volume, std::string_view isbn);

// The three answers sorted for the requested ISBN: the books service's record (nothing when it
// has none with a title), the search service's outcome, and Google Books' outcome.
std::optional<BookMetadata> read_open_library_books_answer(const Json& answer, std::string_view isbn,
                                                          const OnlineServices& services);
SourceOutcome read_open_library_search_answer(const Json& answer, std::string_view isbn,
                                              const OnlineServices& services);
SourceOutcome read_google_books_answer(const GoogleResponse& response, std::string_view isbn);

// "number_of_pages" as the page count: the digits of a whole number, else empty.
std::string page_count_text(const Json& value);

std::variant<GoogleResponse, CatalogFailure> query_google_books(CatalogClient& client, const OnlineServices& services,
                                                                std::string_view isbn, std::string_view key);

// Reads the key setting through `db` (its sentence is the only failure), then asks the services.
Result<OnlineSourceResults> query_online_sources(CatalogClient& client, const OnlineServices& services,
                                                 sql::Database& db, std::string_view isbn);

// Tests the given key (anonymously when blank) and answers the success sentence, or the failure's.
Result<std::string> test_google_books_api(std::string_view api_key, const OnlineServices& services,
                                          std::chrono::milliseconds timeout = kGoogleTestTimeout);

}  // namespace sorvek
