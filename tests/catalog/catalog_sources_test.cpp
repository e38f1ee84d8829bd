// The online leg against loopback stand-ins of Open Library and Google Books.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "books/catalog_sources.h"
#include "books/library_fixture.h"
#include "fake_service.h"

namespace sorvek {
namespace {

using namespace std::chrono_literals;
using Query = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kIsbn = "9780306406157";
// The books service files its answer under this member name, so the bodies below must use the same
// key that the request sends.
const std::string kBooksKey = std::string("ISBN:") + kIsbn;

// Both texts are inserted without escaping, so they must not contain quotes or backslashes. The
// type stays ISBN_13 even when a test passes a ten-digit number.
std::string google_item(const std::string& title, const std::string& isbn = kIsbn) {
    return R"({"volumeInfo":{"title":")" + title + R"(","authors":["G"],"language":"en",)"
           R"("industryIdentifiers":[{"type":"ISBN_13","identifier":")" + isbn + R"("}]}})";
}

// Runs the lookup against a local fake, with the stored key coming from the test database. Tests
// shape the answers by changing the bodies and statuses, or replace a handler when timing or
// headers matter.
class CatalogSources : public test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        services.open_library_base = fake.base();
        services.open_library_covers_base = "https://covers.example";
        services.google_books_base = fake.base();
        // The body and status are read when a request arrives, so a test may change them between
        // two runs.
        books = [this](const httplib::Request&, httplib::Response& r) { test::reply_json(r, books_body, books_status); };
        google = [this](const httplib::Request&, httplib::Response& r) {
            test::reply_json(r, google_body, google_status);
        };
        // The route calls through the member instead of registering the handler itself. That is
        // why a test can assign a new handler to books or google after the setup.
        fake.server().Get("/api/books", [this](const httplib::Request& q, httplib::Response& r) { books(q, r); });
        fake.server().Get("/search.json", [this](const httplib::Request&, httplib::Response& r) {
            test::reply_json(r, search_body, search_status);
        });
        fake.server().Get("/books/v1/volumes", [this](const httplib::Request& q, httplib::Response& r) { google(q, r); });
    }

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    Handler books, google;

    // Builds a new client for each run, so one test can use several timeouts or repeat the lookup
    // after changing an answer.
    OnlineSourceResults run(std::chrono::milliseconds timeout = 2000ms) {
        auto client = build_catalog_http_client(timeout, services);
        EXPECT_TRUE(client);
        auto results = query_online_sources(*client, services, db, kIsbn);
        EXPECT_TRUE(results) << results.error();
        // After an unexpected error the test has already failed above; the placeholder only lets
        // the caller finish.
        return results.value_or(OnlineSourceResults{NotFound{}, NotFound{}});
    }

    // Replaces an existing row, so a test may call it repeatedly. The value goes directly into the
    // SQL text and must not contain a single quote.
    void set_key(const std::string& value) {
        exec("INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('google_books_api_key', '" + value +
             "')");
    }

    test::FakeService fake;
    OnlineServices services;
    // By default both services answer properly but know no book, so a test sets only the part it
    // is about.
    std::string books_body = "{}";
    int books_status = 200;
    std::string search_body = R"({"numFound":0,"docs":[]})";
    int search_status = 200;
    std::string google_body = R"({"totalItems":0})";
    int google_status = 200;
};

std::string describe(const SourceOutcome& o) {
    if (auto* m = std::get_if<BookMetadata>(&o)) return "found " + m->source + " " + m->title;
    if (std::holds_alternative<NotFound>(o)) return "not found";
    return "failed " + std::to_string(int(std::get<CatalogFailure>(o)));
}
// Derived from the enumerator, so the expected texts still match describe() if the numbering
// changes.
const std::string kInvalid = "failed " + std::to_string(int(CatalogFailure::InvalidAnswer));
const std::string kUnavailable = "failed " + std::to_string(int(CatalogFailure::Unavailable));

// The default books answer is empty, so all three requests are made: books, then search, then
// Google.
TEST_F(CatalogSources, RequestsCarryTheirPathsQueriesAndUserAgentInOrder) {
    set_key("  GIZLI-ANAHTAR \t");
    auto r = run();
    EXPECT_EQ(describe(r.open_library_outcome), "not found");
    EXPECT_EQ(describe(r.google_books_outcome), "not found");
    auto seen = fake.requests();
    // Must hold before the entries are read by index.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/api/books");
    // The query is compared as a list of pairs, so the order of the parameters counts as well as
    // their values.
    EXPECT_EQ(seen[0].query, (Query{{"bibkeys", kBooksKey}, {"format", "json"}, {"jscmd", "data"}}));
    EXPECT_EQ(seen[1].path, "/search.json");
    EXPECT_EQ(seen[1].query, (Query{{"q", std::string("isbn:") + kIsbn},
                                    {"limit", "5"},
                                    {"fields", "key,title,author_name,subject,isbn"}}));
    EXPECT_EQ(seen[2].path, "/books/v1/volumes");
    // The stored key had blanks and a tab around it and must be sent without them. It appears only
    // in the Google request.
    EXPECT_EQ(seen[2].query, (Query{{"q", std::string("isbn:") + kIsbn}, {"key", "GIZLI-ANAHTAR"}}));
    for (const auto& s : seen) EXPECT_EQ(s.user_agent, "Sorvek-Vaduvodoz-Desktop/2.0");
}

TEST_F(CatalogSources, BlankOrMissingKeySendsNone) {
    for (std::string key : {"", "   ", "<none>"}) {
        if (key == "<none>") exec("DELETE FROM SistemAyarlari WHERE ayar_adi = 'google_books_api_key'");
        else set_key(key);
        run();
        EXPECT_EQ(fake.requests().back().query, (Query{{"q", std::string("isbn:") + kIsbn}})) << "[" << key << "]";
    }
}

TEST_F(CatalogSources, UnreadableKeySettingSendsNothing) {
    // The value is stored as a blob instead of text, so reading the setting fails, which is not
    // the same as having no key.
    exec("INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('google_books_api_key', X'35')");
    auto client = build_catalog_http_client(2000ms, services);
    auto results = query_online_sources(*client, services, db, kIsbn);
    ASSERT_FALSE(results);
    EXPECT_EQ(results.error(), "Sistem ayarı okunamadı.");
    // Even the Open Library request is absent, so the key is read before anything is sent.
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(CatalogSources, BooksServiceAnswerSkipsTheSearch) {
    // The page count is written as 320.0 to show that a whole number with a fraction part still
    // becomes "320".
    books_body = Json{{kBooksKey, {{"title", " Başlık "}, {"number_of_pages", 320.0}}}}.dump();
    google_body = R"({"totalItems":1,"items":[)" + google_item("Google") + "]}";
    auto r = run();
    EXPECT_EQ(describe(r.open_library_outcome), "found openlibrary Başlık");
    EXPECT_EQ(std::get<BookMetadata>(r.open_library_outcome).page_count, "320");
    EXPECT_EQ(std::get<BookMetadata>(r.open_library_outcome).cover_url,
              std::string("https://covers.example/b/isbn/") + kIsbn + "-L.jpg");
    EXPECT_EQ(describe(r.google_books_outcome), "found google_books Google");
    // A usable title makes the search unnecessary, but Google is asked all the same: the two
    // sources are answered independently.
    EXPECT_EQ(fake.paths(), (std::vector<std::string>{"/api/books", "/books/v1/volumes"}));
}

TEST_F(CatalogSources, SearchOnlyAfterAnEmptyBlankOrFailedBooksAnswer) {
    // The document lists only the ten-digit form, so each row also checks that it matches the
    // thirteen-digit ISBN looked up.
    search_body = R"({"numFound":1,"docs":[{"isbn":["0306406152"],"title":"Arama","author_name":["A","B"]}]})";
    // A missing entry, a blank or non-text title, an error status, unreadable text and an error
    // member all lead to the search. Even a spent quota, 429, does not end the Open Library leg.
    const std::pair<int, std::string> books[] = {
        {200, "{}"},
        {200, Json{{kBooksKey, {{"title", "  "}}}}.dump()},
        {200, Json{{kBooksKey, {{"title", 5}}}}.dump()},
        {500, "{}"},
        {200, "not json"},
        {200, R"({"error":"x"})"},
        {429, "{}"},
    };
    for (const auto& [status, body] : books) {
        books_status = status;
        books_body = body;
        // The fake keeps its log across the rows, so each run is judged by the requests added
        // since this point.
        const auto before = fake.requests().size();
        auto r = run();
        EXPECT_EQ(describe(r.open_library_outcome), "found openlibrary_search Arama") << status << body;
        EXPECT_EQ(std::get<BookMetadata>(r.open_library_outcome).author, "A, B");
        auto seen = fake.requests();
        ASSERT_EQ(seen.size() - before, 3u);
        EXPECT_EQ(seen[before + 1].path, "/search.json");
    }
}

TEST_F(CatalogSources, SearchCountsDecideNotFoundAndInvalidAnswers) {
    // The count decides before the documents do. With 0 the book is not found even if a matching
    // document is present, and with 3 but no match the answer is invalid rather than "not found".
    // num_found serves when numFound is absent, but does not rescue a numFound of the wrong type.
    // A count of 1.0 is refused.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"numFound":0,"docs":[{"isbn":["9780306406157"],"title":"x"}]})", "not found"},
        {R"({"numFound":3,"docs":[{"isbn":["9780000000002"],"title":"x"}]})", kInvalid},
        {R"({"numFound":"3","num_found":0})", kInvalid},
        {R"({"numFound":1.0,"docs":[]})", kInvalid},
        {R"({"numFound":-1})", kInvalid},
        {R"({"num_found":0})", "not found"},
        {R"({"num_found":1,"docs":[{"isbn":["9780306406157"],"title":"Tek"}]})", "found openlibrary_search Tek"},
        {R"({"docs":[]})", kInvalid},
        {R"({"numFound":1,"docs":{}})", kInvalid},
    };
    for (const auto& [body, expected] : cases) {
        search_body = body;
        EXPECT_EQ(describe(run().open_library_outcome), expected) << body;
    }
    // For this service a 403 means unavailable, since the rejected-key outcome belongs to Google.
    search_status = 403;
    EXPECT_EQ(describe(run().open_library_outcome), kUnavailable);
}

TEST_F(CatalogSources, GoogleCountsAndPicks) {
    // As with the search, a count of 0 outweighs the items, and a positive count without a usable
    // match is invalid. In the last row the first volume would match, but the wrongly typed
    // pageCount of the second voids the whole answer.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"totalItems":0,"items":[)" + google_item("x") + "]}", "not found"},
        {R"({"totalItems":2,"items":[{"volumeInfo":{"title":"x","industryIdentifiers":[{"type":"OTHER","identifier":"9780306406157"}]}}]})",
         kInvalid},
        {R"({"totalItems":1})", kInvalid},
        {R"({"totalItems":1,"items":[]})", kInvalid},
        {R"({"totalItems":1,"items":[)" + google_item("On", "0306406152") + "]}", "found google_books On"},
        {R"({"totalItems":2,"items":[)" + google_item("x") + R"(,{"volumeInfo":{"pageCount":"320"}}]})", kInvalid},
    };
    for (const auto& [body, expected] : cases) {
        google_body = body;
        EXPECT_EQ(describe(run().google_books_outcome), expected) << body;
    }
}

TEST_F(CatalogSources, RedirectIsUnavailableAndItsTargetNeverAsked) {
    // The target exists and would answer, so a client that followed the redirect would leave a
    // trace in the log.
    fake.server().Get("/elsewhere", [](const httplib::Request&, httplib::Response& r) { test::reply_json(r, "{}"); });
    for (int status : {301, 302}) {
        // Captures the loop variable by reference, so the handler may only be used within the same
        // iteration, as the run below does.
        google = [&](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            r.set_header("Location", fake.base() + "/elsewhere");
        };
        EXPECT_EQ(describe(run().google_books_outcome), kUnavailable);
    }
    for (const auto& p : fake.paths()) EXPECT_NE(p, "/elsewhere");
}

TEST_F(CatalogSources, StalledBooksServiceFallsBackToTheSearch) {
    // Sleeps far longer than the client's 700 ms, so the books request has to end by timeout.
    books = [](const httplib::Request&, httplib::Response& r) {
        std::this_thread::sleep_for(2500ms);
        test::reply_json(r, "{}");
    };
    search_body = R"({"numFound":1,"docs":[{"isbn":["9780306406157"],"title":"Arama"}]})";
    const auto start = std::chrono::steady_clock::now();
    auto r = run(700ms);
    // The bound lies below the handler's 2500 ms sleep. Passing it proves that the client gave up,
    // and that the search was answered while the books handler was still asleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2400ms);
    EXPECT_EQ(describe(r.open_library_outcome), "found openlibrary_search Arama");
}

TEST_F(CatalogSources, DrippingBodyEndsAfterTheBodyWindow) {
    // One blank arrives every 100 ms, well within 800 ms, so a limit on the wait for each piece
    // would never trigger. Only a limit on the whole body can end this answer.
    google = [](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
            // Offsets 0 to 40 give 41 pieces, about 4.1 seconds in all. A client that waited for
            // the end would therefore miss the 4000 ms bound below.
            if (offset > 40) return false;
            std::this_thread::sleep_for(100ms);
            sink.write(" ", 1);
            return true;
        });
    };
    const auto start = std::chrono::steady_clock::now();
    auto r = run(800ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4000ms);
    EXPECT_EQ(describe(r.google_books_outcome), kUnavailable);
}

// Needs no database, because the connection test receives its key as an argument.
class GoogleTest : public ::testing::Test {
protected:
    void SetUp() override {
        services.google_books_base = fake.base();
        fake.server().Get("/books/v1/volumes", [this](const httplib::Request&, httplib::Response& r) {
            test::reply_json(r, body, status);
        });
    }
    test::FakeService fake;
    OnlineServices services;
    std::string body = R"({"totalItems":0})";
    int status = 200;
};

// A key with blanks around it is sent trimmed. One made only of blanks and tabs sends no key
// parameter and gets the sentence for anonymous access.
TEST_F(GoogleTest, SuccessSentencesByKey) {
    auto with_key = test_google_books_api(" ANAHTAR ", services, 2000ms);
    // With value_or a failure appears as a mismatch with the empty text, and the test can go on.
    EXPECT_EQ(with_key.value_or(""), "Google Books API anahtarı ve bağlantısı doğrulandı.");
    EXPECT_EQ(fake.requests().back().query, (Query{{"q", "isbn:9789754589023"}, {"key", "ANAHTAR"}}));
    auto anonymous = test_google_books_api(" \t ", services, 2000ms);
    EXPECT_EQ(anonymous.value_or(""), "Google Books anonim bağlantısı başarılı.");
    EXPECT_EQ(fake.requests().back().query, (Query{{"q", "isbn:9789754589023"}}));
}

TEST_F(GoogleTest, FailuresAnswerTheirFixedSentenceNeverTheKey) {
    // Three kinds of failure, each with its own sentence. The last one is used again below for a
    // service that cannot be reached.
    const std::pair<int, std::string> cases[] = {
        {403, "Kayıtlı künye bağlantı anahtarı doğrulanamadı. Ayarlar bölümündeki anahtarı denetleyin."},
        {429, "Çevrimiçi künye sorgulama sınırına ulaşıldı. Biraz sonra yeniden deneyebilirsiniz."},
        {500, "Künye sorgusu şu anda tamamlanamadı. Daha sonra yeniden deneyebilir veya bilgileri elle girebilirsiniz."},
    };
    for (const auto& [s, sentence] : cases) {
        status = s;
        // The body names the key under each status, so only an answer that ignores the service's
        // message can equal the fixed sentence.
        body = R"({"error":{"message":"API key not valid: SIR-123","errors":[{"reason":"keyInvalid"}]}})";
        auto answer = test_google_books_api("SIR-123", services, 2000ms);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), sentence);
    }
    // With the server stopped there is no HTTP answer at all, and the user must see the same
    // sentence as after a 500.
    fake.stop();
    EXPECT_EQ(test_google_books_api("SIR-123", services, 2000ms).error(), cases[2].second);
}

}  // namespace
}  // namespace sorvek
