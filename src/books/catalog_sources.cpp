/*
 * Asks Open Library and Google Books about one ISBN and sorts what comes back into a found record,
 * not found or a failure. query_online_sources reads the stored key, then asks the two services
 * one after the other; a failure of one stays in its own outcome and does not stop the other.
 * Requests pass through send_catalog_request, which yields a JSON object or a reason; a reader
 * then picks the entry carrying the ISBN and a mapper fills the record. member_or_null and the
 * pickers point into the parsed answer, which must outlive their results.
 */
#include "books/catalog_sources.h"

#include "books/book_text.h"
#include "books/catalog_json.h"
#include "books/isbn.h"
#include "db/database_info.h"

namespace sorvek {

namespace {

constexpr std::string_view kOpenLibraryBooksPath = "/api/books";
constexpr std::string_view kOpenLibrarySearchPath = "/search.json";
constexpr std::string_view kGoogleVolumesPath = "/books/v1/volumes";

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ", ";
        out += parts[i];
    }
    return out;
}

// Returns a shared null for a missing member or a non-object, so look-ups can be chained without
// checks: a body without "error" gives null, and asking that null for "status" gives null again.
const Json& member_or_null(const Json& value, std::string_view name) {
    static const Json kNull;
    if (!value.is_object()) return kNull;
    auto it = value.find(name);
    return it == value.end() ? kNull : *it;
}

bool is_quota_reason(const Json& reason) {
    if (!reason.is_string()) return false;
    const auto& r = reason.get_ref<const std::string&>();
    return r == "quotaExceeded" || r == "rateLimitExceeded" || r == "dailyLimitExceeded" ||
           r == "userRateLimitExceeded";
}

// A Google Books refusal of 400, 401 or 403: a quota when its error says so, else the key.
CatalogFailure google_refusal(const std::optional<Json>& body) {
    // A refusal whose body is not readable JSON cannot name a quota, so it counts against the key.
    if (!body) return CatalogFailure::KeyRejected;
    const Json& error = member_or_null(*body, "error");
    const Json& status = member_or_null(error, "status");
    if (status.is_string() && status.get_ref<const std::string&>() == "RESOURCE_EXHAUSTED")
        return CatalogFailure::QuotaExceeded;
    // The list is searched only when the overall status did not settle it. One quota reason is
    // enough, wherever it stands: a 403 with "dailyLimitExceeded" as its second error is still a
    // quota.
    const Json& errors = member_or_null(error, "errors");
    if (errors.is_array())
        for (const auto& e : errors)
            if (is_quota_reason(member_or_null(e, "reason"))) return CatalogFailure::QuotaExceeded;
    return CatalogFailure::KeyRejected;
}

// Only builds the address, without asking whether a cover exists: 9789754589023 gives the base
// followed by "/b/isbn/9789754589023-L.jpg".
std::string covers_address(const OnlineServices& services, std::string_view isbn) {
    return services.open_library_covers_base + "/b/isbn/" + std::string(isbn) + "-L.jpg";
}

// A JSON integer of zero or more (no fraction, no exponent).
std::optional<std::uint64_t> whole_count(const Json& value) {
    // The unsigned case comes first because the JSON library also calls unsigned values integers,
    // and one above the signed 64-bit range would not survive the second test. 3.0 is a float and
    // gives nothing.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return std::uint64_t(value.get<std::int64_t>());
    return std::nullopt;
}

// The books service is tried first and its failure is dropped: an error, a missing record or a
// blank title all lead on to the search service, whose outcome is then the one reported.
SourceOutcome ask_open_library(CatalogClient& client, const OnlineServices& services, std::string_view isbn) {
    const std::string bibkey = "ISBN:" + std::string(isbn);
    auto books = send_catalog_request(client, services.open_library_base, kOpenLibraryBooksPath,
                                      {{"bibkeys", bibkey}, {"format", "json"}, {"jscmd", "data"}}, false);
    if (auto* answer = std::get_if<Json>(&books))
        if (auto book = read_open_library_books_answer(*answer, isbn, services)) return std::move(*book);
    auto search = send_catalog_request(
        client, services.open_library_base, kOpenLibrarySearchPath,
        {{"q", "isbn:" + std::string(isbn)}, {"limit", "5"}, {"fields", "key,title,author_name,subject,isbn"}}, false);
    if (auto* failure = std::get_if<CatalogFailure>(&search)) return *failure;
    return read_open_library_search_answer(std::get<Json>(search), isbn, services);
}

SourceOutcome ask_google_books(CatalogClient& client, const OnlineServices& services, std::string_view isbn,
                               std::string_view key) {
    auto response = query_google_books(client, services, isbn, key);
    if (auto* failure = std::get_if<CatalogFailure>(&response)) return *failure;
    return read_google_books_answer(std::get<GoogleResponse>(response), isbn);
}

}  // namespace

// Two failures share the closing general sentence, which also serves a value outside the
// enumeration.
std::string_view catalog_failure_sentence(CatalogFailure failure) {
    switch (failure) {
        case CatalogFailure::QuotaExceeded:
            return "Çevrimiçi künye sorgulama sınırına ulaşıldı. Biraz sonra yeniden deneyebilirsiniz.";
        case CatalogFailure::KeyRejected:
            return "Kayıtlı künye bağlantı anahtarı doğrulanamadı. Ayarlar bölümündeki anahtarı denetleyin.";
        case CatalogFailure::Unavailable:
        case CatalogFailure::InvalidAnswer:
            break;
    }
    return "Künye sorgusu şu anda tamamlanamadı. Daha sonra yeniden deneyebilir veya bilgileri elle "
           "girebilirsiniz.";
}

// The member name must equal the "bibkeys" text sent by ask_open_library, since the answer is
// looked up under it. A record with a blank title counts as absent, which sends the caller on to
// the search service.
std::optional<BookMetadata> read_open_library_books_answer(const Json& answer, std::string_view isbn,
                                                          const OnlineServices& services) {
    const Json& book = member_or_null(answer, "ISBN:" + std::string(isbn));
    if (book.is_object() && !read_text_member(book, "title").empty()) return map_open_library_book(book, isbn, services);
    return std::nullopt;
}

SourceOutcome read_open_library_search_answer(const Json& answer, std::string_view isbn,
                                              const OnlineServices& services) {
    // "numFound" when present (whatever its value), else "num_found".
    auto counted = answer.find("numFound");
    if (counted == answer.end()) counted = answer.find("num_found");
    if (counted == answer.end()) return CatalogFailure::InvalidAnswer;
    auto count = whole_count(*counted);
    if (!count) return CatalogFailure::InvalidAnswer;
    // Only a stated count of zero means not found. A count of 3 with no titled document carrying
    // the ISBN is an invalid answer, as is a count written as text or as 3.0.
    if (*count == 0) return NotFound{};
    const Json& docs = member_or_null(answer, "docs");
    if (!docs.is_array()) return CatalogFailure::InvalidAnswer;
    const Json* doc = pick_search_document(docs, isbn);
    if (!doc) return CatalogFailure::InvalidAnswer;
    return map_open_library_search(*doc, isbn, services);
}

SourceOutcome read_google_books_answer(const GoogleResponse& response, std::string_view isbn) {
    // Zero is tested before the items, so an answer without hits may leave the list out. With
    // hits, a missing list or one without a titled match is an invalid answer.
    if (response.total_items == 0) return NotFound{};
    if (!response.items) return CatalogFailure::InvalidAnswer;
    const GoogleItem* item = pick_google_item(*response.items, isbn);
    if (!item) return CatalogFailure::InvalidAnswer;
    return map_google_volume(item->volume_info, isbn);
}

std::variant<Json, CatalogFailure> classify_catalog_answer(const std::optional<HttpAnswer>& answer, bool google_books) {
    if (!answer) return CatalogFailure::Unavailable;
    // Parsed before the status is judged, because google_refusal needs the body of a refusal as
    // well.
    const std::optional<Json> body = parse_network_json(answer->body);
    const long status = answer->status;
    if (status >= 200 && status <= 299) {
        // A success status alone is not enough: an "error" member inside a 2xx answer makes it
        // invalid.
        if (!body || !body->is_object() || body->contains("error")) return CatalogFailure::InvalidAnswer;
        return *body;
    }
    if (status == 429) return CatalogFailure::QuotaExceeded;
    // From here on the status rules are for Google Books. A 403 from Open Library is plain
    // unavailability, as no key was sent there.
    if (!google_books) return CatalogFailure::Unavailable;
    if (status == 400 || status == 401 || status == 403) return google_refusal(body);
    return CatalogFailure::Unavailable;
}

std::variant<Json, CatalogFailure> send_catalog_request(CatalogClient& client, std::string_view base,
                                                        std::string_view path, const QueryParameters& query,
                                                        bool google_books) {
    return classify_catalog_answer(client.get(base, path, query), google_books);
}

// Text is trimmed, and other kinds are not converted: a title sent as the number 1984 reads as
// empty.
std::string read_text_member(const Json& value, std::string_view name) {
    const Json& m = member_or_null(value, name);
    return m.is_string() ? trimmed(m.get_ref<const std::string&>()) : std::string();
}

std::string join_array_texts(const Json& value, std::string_view name) {
    const Json& m = member_or_null(value, name);
    if (!m.is_array()) return {};
    std::vector<std::string> texts;
    for (const auto& e : m) {
        // The limit counts the texts kept, not the elements seen: elements that are not strings
        // are skipped without using up one of the eight places.
        if (texts.size() == 8) break;
        if (e.is_string()) texts.push_back(e.get<std::string>());
    }
    return join(texts);
}

// Elements without a text "name" are skipped and do not count towards `limit`; a limit of zero
// gives an empty list.
std::vector<std::string> collect_first_name_members(const Json& elements, std::size_t limit) {
    std::vector<std::string> names;
    if (!elements.is_array()) return names;
    for (const auto& e : elements) {
        if (names.size() >= limit) break;
        const Json& name = member_or_null(e, "name");
        if (name.is_string()) names.push_back(name.get<std::string>());
    }
    return names;
}

std::vector<std::string> collect_name_members(const Json& elements) {
    // SIZE_MAX serves as no limit.
    return collect_first_name_members(elements, SIZE_MAX);
}

// Returns the first document that both lists the ISBN and has a title, as a pointer into
// `documents`; null when there is none.
const Json* pick_search_document(const Json& documents, std::string_view isbn) {
    if (!documents.is_array()) return nullptr;
    for (const auto& doc : documents) {
        const Json& list = member_or_null(doc, "isbn");
        if (!list.is_array()) continue;
        for (const auto& element : list) {
            if (!element.is_string() || !isbns_match(element.get_ref<const std::string&>(), isbn)) continue;
            if (!read_text_member(doc, "title").empty()) return &doc;
            // The ISBN matched but the title is blank, so the rest of this document's list cannot
            // help; the search goes on with the next document.
            break;
        }
    }
    return nullptr;
}

// Applies the rule of pick_search_document to Google Books items. The result points into `items`,
// so the response must outlive it.
const GoogleItem* pick_google_item(const std::vector<GoogleItem>& items, std::string_view isbn) {
    for (const auto& item : items) {
        const auto& ids = item.volume_info.industry_identifiers;
        if (!ids || ids->empty()) continue;
        for (const auto& id : *ids) {
            // Identifiers of other types are passed over even if their text would match.
            if (id.type != "ISBN_10" && id.type != "ISBN_13") continue;
            if (!isbns_match(id.identifier, isbn)) continue;
            const auto& title = item.volume_info.title;
            if (title && !trimmed(*title).empty()) return &item;
            break;
        }
    }
    return nullptr;
}

// Decides by the kind of JSON number: 320 gives "320", while 12.5, the text "320" and a missing
// member give an empty text.
std::string page_count_text(const Json& value) {
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Only whole values that an integer holds exactly: 320.0 is the page count 320.
        if (d == static_cast<double>(static_cast<long long>(d)) && d > -9.0e15 && d < 9.0e15)
            return std::to_string(static_cast<long long>(d));
    }
    return {};
}

BookMetadata map_open_library_book(const Json& book, std::string_view isbn, const OnlineServices& services) {
    BookMetadata m;
    // The record carries the ISBN that was asked for, not one taken from the answer.
    m.isbn = std::string(isbn);
    m.title = read_text_member(book, "title");
    m.author = join(collect_name_members(member_or_null(book, "authors")));
    m.publisher = join(collect_name_members(member_or_null(book, "publishers")));
    m.publication_year = read_text_member(book, "publish_date");
    // Subjects stop at eight names, while authors and publishers are taken in full.
    m.category = join(collect_first_name_members(member_or_null(book, "subjects"), 8));
    m.page_count = page_count_text(member_or_null(book, "number_of_pages"));
    m.cover_url = covers_address(services, isbn);
    m.source = kSourceOpenLibrary;
    m.source_label = source_label(kSourceOpenLibrary);
    return m;
}

// Publisher, year and page count keep their defaults, because the search request's "fields" list
// does not ask for them.
BookMetadata map_open_library_search(const Json& document, std::string_view isbn, const OnlineServices& services) {
    BookMetadata m;
    m.isbn = std::string(isbn);
    m.title = read_text_member(document, "title");
    m.author = join_array_texts(document, "author_name");
    m.category = join_array_texts(document, "subject");
    m.cover_url = covers_address(services, isbn);
    m.source = kSourceOpenLibrarySearch;
    m.source_label = source_label(kSourceOpenLibrarySearch);
    return m;
}

BookMetadata map_google_volume(const GoogleVolume& v, std::string_view isbn) {
    BookMetadata m;
    m.isbn = std::string(isbn);
    m.title = v.title.value_or("");
    if (v.authors) m.author = join(*v.authors);
    m.publisher = v.publisher.value_or("");
    // Keeps what stands before the first hyphen: "2004-05-12" becomes "2004". Without a hyphen,
    // find gives npos and the whole text stays.
    if (v.published_date) m.publication_year = v.published_date->substr(0, v.published_date->find('-'));
    if (v.categories) m.category = join(*v.categories);
    if (v.page_count) m.page_count = std::to_string(*v.page_count);
    m.language = v.language.value_or("");
    // Without a thumbnail the cover address stays at its default; no Open Library address is put
    // in its place.
    if (v.image_links && v.image_links->thumbnail) m.cover_url = force_https_url(*v.image_links->thumbnail);
    m.source = kSourceGoogleBooks;
    m.source_label = source_label(kSourceGoogleBooks);
    return m;
}

std::variant<GoogleResponse, CatalogFailure> query_google_books(CatalogClient& client, const OnlineServices& services,
                                                                std::string_view isbn, std::string_view key) {
    QueryParameters query{{"q", "isbn:" + std::string(isbn)}};
    const std::string trimmed_key = trimmed(key);
    // A blank key is left out of the query altogether, which makes the request anonymous.
    if (!trimmed_key.empty()) query.emplace_back("key", trimmed_key);
    auto answer = send_catalog_request(client, services.google_books_base, kGoogleVolumesPath, query, true);
    if (auto* failure = std::get_if<CatalogFailure>(&answer)) return *failure;
    auto response = read_google_response(std::get<Json>(answer));
    if (!response) return CatalogFailure::InvalidAnswer;
    return std::move(*response);
}

Result<OnlineSourceResults> query_online_sources(CatalogClient& client, const OnlineServices& services,
                                                 sql::Database& db, std::string_view isbn) {
    auto key = read_system_setting(db, "google_books_api_key");
    if (!key) return fail(key.error());
    // A setting that was never stored becomes an empty key and so an anonymous request, not a
    // failure.
    const std::string api_key = key->value_or("");
    // Google Books starts as a placeholder that the next statement replaces, so the Open Library
    // requests finish before the Google Books request is sent.
    OnlineSourceResults results{ask_open_library(client, services, isbn), NotFound{}};
    results.google_books_outcome = ask_google_books(client, services, isbn, api_key);
    return results;
}

Result<std::string> test_google_books_api(std::string_view api_key, const OnlineServices& services,
                                          std::chrono::milliseconds timeout) {
    auto client = build_catalog_http_client(timeout, services);
    if (!client) return fail(client.error());
    auto response = query_google_books(*client, services, kGoogleTestIsbn, api_key);
    // Only a failure ends the test. The number of hits is not looked at, so a readable answer
    // without books still proves the connection.
    if (auto* failure = std::get_if<CatalogFailure>(&response)) return fail(std::string(catalog_failure_sentence(*failure)));
    if (!trimmed(api_key).empty()) return std::string("Google Books API anahtarı ve bağlantısı doğrulandı.");
    return std::string("Google Books anonim bağlantısı başarılı.");
}

}  // namespace sorvek
