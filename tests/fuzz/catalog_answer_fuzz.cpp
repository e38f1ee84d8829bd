// Answers of the online catalogues: the status rules, the nesting-capped JSON reader, the Open
// Library books and search answers, the strict Google Books records, and the merge of the two
// outcomes into the record the page receives. The first byte picks the status, the service rules
// and the ISBN asked for; the rest is the body.
#include <array>
#include <exception>

#include "books/book_metadata.h"
#include "books/catalog_json.h"
#include "books/catalog_sources.h"
#include "books/google_books_records.h"
#include "books/isbn_lookup.h"
#include "support/fuzz_file.h"

namespace {

using namespace sorvek;

const OnlineServices& services() {
    static const OnlineServices s = [] {
        OnlineServices o;
        o.open_library_base = "https://openlibrary.org";
        o.open_library_covers_base = "https://covers.openlibrary.org";
        o.google_books_base = "https://www.googleapis.com";
        return o;
    }();
    return s;
}

// A record answered to the page: its ISBN is the one asked for, it has a title and a known source,
// its cover address is HTTPS or nothing, and it can be written as the page's JSON.
void check_record(const BookMetadata& m, std::string_view isbn) {
    FUZZ_CHECK(m.isbn == isbn);
    FUZZ_CHECK(!m.source_label.empty());
    FUZZ_CHECK(m.cover_url.empty() || m.cover_url.starts_with("https://"));
    try {
        (void)to_json(m).dump();
    } catch (const std::exception&) {
        sorvek::fuzz::invariant_failed("the record cannot be written as JSON");
    }
}

void check_outcome(const SourceOutcome& outcome, std::string_view isbn) {
    if (auto* m = std::get_if<BookMetadata>(&outcome)) {
        FUZZ_CHECK(!m->title.empty());
        check_record(*m, isbn);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::array<long, 8> kStatuses{200, 204, 301, 400, 401, 403, 429, 500};
    const std::uint8_t selector = data[0];
    const long status = kStatuses[selector & 7];
    const bool google = selector & 8;
    const std::string_view isbn = (selector & 16) ? "0306406152" : "9789754589023";
    const HttpAnswer answer{status, std::string(sorvek::fuzz::as_text(data + 1, size - 1))};

    const auto classified = classify_catalog_answer(answer, google);
    const Json* body = std::get_if<Json>(&classified);
    if (!body) return 0;
    FUZZ_CHECK(body->is_object());

    SourceOutcome open_library = read_open_library_search_answer(*body, isbn, services());
    check_outcome(open_library, isbn);
    if (auto book = read_open_library_books_answer(*body, isbn, services())) {
        FUZZ_CHECK(!book->title.empty());
        check_record(*book, isbn);
        open_library = std::move(*book);
    }
    SourceOutcome google_books = CatalogFailure::InvalidAnswer;
    if (auto response = read_google_response(*body)) google_books = read_google_books_answer(*response, isbn);
    check_outcome(google_books, isbn);

    const SourceOutcome outcomes[] = {open_library, google_books, NotFound{}, CatalogFailure::Unavailable};
    for (const auto& first : outcomes) {
        for (const auto& second : outcomes) {
            auto merged = combine_lookup_outcomes(isbn, OnlineSourceResults{first, second});
            if (merged) check_record(*merged, isbn);
            else FUZZ_CHECK(!merged.error().empty());
        }
    }
    return 0;
}
