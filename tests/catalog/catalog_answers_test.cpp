// How answers of the services are sorted and read, without a network.
#include <gtest/gtest.h>

#include "books/catalog_json.h"
#include "books/catalog_sources.h"
#include "books/google_books_records.h"

namespace sorvek {
namespace {

using F = CatalogFailure;

// Turns the variant into a word, so one table can hold both usable answers and failures, and a
// mismatch prints readably.
std::string outcome_name(const std::variant<Json, CatalogFailure>& v) {
    if (std::holds_alternative<Json>(v)) return "object";
    switch (std::get<CatalogFailure>(v)) {
        case F::Unavailable: return "Unavailable";
        case F::QuotaExceeded: return "QuotaExceeded";
        case F::KeyRejected: return "KeyRejected";
        case F::InvalidAnswer: return "InvalidAnswer";
    }
    // Reached only by a value outside the four cases above.
    return "?";
}

// The status is weighed together with the body and the service, so the same answer can mean
// different things: 403 with dailyLimitExceeded is a spent quota for Google and plain
// unavailability for the other service.
TEST(CatalogAnswer, StatusRulesOfBothServices) {
    struct Case {
        long status;
        std::string body;
        bool google;
        std::string expected;
    };
    const std::string reason = R"({"error":{"errors":[{"reason":"other"},{"reason":"%s"}]}})";
    // Places the wanted reason second, behind "other", so a classifier that looked only at the
    // first entry would fail these rows.
    auto with_reason = [&](const std::string& r) {
        return std::string(R"({"error":{"errors":[{"reason":"other"},{"reason":")") + r + R"("}]}})";
    };
    // Status 429 means a spent quota whatever the body. For Google, 400, 401 and 403 are searched
    // for a quota reason, matched with its exact case, and count as a rejected key when none is
    // found, even if the body is not JSON. Status 402 is not searched. A 2xx answer must be a JSON
    // object without an "error" member, and even a null one disqualifies it.
    const Case cases[] = {
        {429, "", false, "QuotaExceeded"},
        {429, "{}", true, "QuotaExceeded"},
        {403, with_reason("dailyLimitExceeded"), true, "QuotaExceeded"},
        {403, with_reason("quotaExceeded"), true, "QuotaExceeded"},
        {401, with_reason("rateLimitExceeded"), true, "QuotaExceeded"},
        {400, with_reason("userRateLimitExceeded"), true, "QuotaExceeded"},
        {403, with_reason("DailyLimitExceeded"), true, "KeyRejected"},
        {403, with_reason("keyInvalid"), true, "KeyRejected"},
        {400, R"({"error":{"status":"RESOURCE_EXHAUSTED"}})", true, "QuotaExceeded"},
        {400, R"({"error":{"status":"resource_exhausted"}})", true, "KeyRejected"},
        {403, "not json", true, "KeyRejected"},
        {403, "[1]", true, "KeyRejected"},
        {401, "{}", true, "KeyRejected"},
        {402, with_reason("quotaExceeded"), true, "Unavailable"},
        {404, "{}", true, "Unavailable"},
        {500, "{}", true, "Unavailable"},
        {503, "", true, "Unavailable"},
        {301, "{}", true, "Unavailable"},
        {302, "{}", false, "Unavailable"},
        {403, with_reason("dailyLimitExceeded"), false, "Unavailable"},
        {404, "{}", false, "Unavailable"},
        {200, "[]", true, "InvalidAnswer"},
        {200, "[]", false, "InvalidAnswer"},
        {200, "no json", true, "InvalidAnswer"},
        {200, "", false, "InvalidAnswer"},
        {200, R"({"error":null})", true, "InvalidAnswer"},
        {200, R"({"error":"x","items":[]})", false, "InvalidAnswer"},
        {200, R"({"totalItems":0})", true, "object"},
        {204, "{}", false, "object"},
    };
    for (const auto& c : cases) {
        auto v = classify_catalog_answer(HttpAnswer{c.status, c.body}, c.google);
        EXPECT_EQ(outcome_name(v), c.expected) << c.status << " " << c.body << " google=" << c.google;
    }
    // No answer at all, as after a failed connection, counts as unavailable for either service.
    EXPECT_EQ(outcome_name(classify_catalog_answer(std::nullopt, true)), "Unavailable");
    EXPECT_EQ(outcome_name(classify_catalog_answer(std::nullopt, false)), "Unavailable");
}

TEST(CatalogAnswer, NestingBeyondTheCapIsUnreadable) {
    // One hundred levels are refused while 64 pass, which brackets the cap from both sides.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    EXPECT_FALSE(parse_network_json(deep));
    EXPECT_TRUE(parse_network_json(std::string(64, '[') + std::string(64, ']')));
    // Brackets inside strings do not count.
    EXPECT_TRUE(parse_network_json("{\"a\":\"" + std::string(200, '[') + "\\\"\"}"));
    // A deep 2xx answer is an unusable one, a deep refusal an unreadable one.
    const std::string deep_object = "{\"a\":" + deep + "}";
    // The same body gives two outcomes. Under 200 the answer itself was needed, so it is invalid.
    // Under 403 no quota reason can be read from it, so the rejected key remains.
    EXPECT_EQ(outcome_name(classify_catalog_answer(HttpAnswer{200, deep_object}, true)), "InvalidAnswer");
    EXPECT_EQ(outcome_name(classify_catalog_answer(HttpAnswer{403, deep_object}, true)), "KeyRejected");
}

// Reading is all or nothing: a wrongly typed known field in one volume refuses the whole answer,
// including the good volumes beside it. Null is accepted for optional fields such as pageCount,
// but not for totalItems or an entry of authors.
TEST(GoogleRecords, OneBadFieldVoidsTheAnswer) {
    struct Case {
        std::string body;
        bool ok;
    };
    // A valid volume placed before a broken one, to show that the good one does not rescue the
    // answer.
    const std::string item = R"({"volumeInfo":{"title":"T"}})";
    // Records may also come as arrays, with fields taken by position, but the length must fit: a
    // volume of nine entries is read and one of eight is refused. Member names are case-sensitive,
    // so "TotalItems" and "Title" are unknown members whose type does not matter. A count of 2.0
    // is refused although it is whole.
    const Case cases[] = {
        {R"({"totalItems":0})", true},
        {R"({"totalItems":0,"items":null})", true},
        {R"({"totalItems":0,"items":[]})", true},
        {R"({})", false},
        {R"({"totalItems":"2"})", false},
        {R"({"totalItems":-1})", false},
        {R"({"totalItems":2.5})", false},
        {R"({"totalItems":2.0})", false},
        {R"({"totalItems":null})", false},
        {R"({"totalItems":1,"items":[{}]})", false},
        {R"({"totalItems":1,"items":[{"volumeInfo":null}]})", false},
        {R"({"totalItems":1,"items":[{"volumeInfo":{}}]})", true},
        {R"({"totalItems":2,"items":[)" + item + R"(,{"volumeInfo":{"pageCount":"320"}}]})", false},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"pageCount":null}}]})", true},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"authors":"A"}}]})", false},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"authors":["A",null]}}]})", false},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"authors":["A",1]}}]})", false},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"industryIdentifiers":[{"type":"ISBN_13"}]}}]})", false},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"industryIdentifiers":[{"type":null,"identifier":"1"}]}}]})", false},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"industryIdentifiers":[["ISBN_13","9"]]}}]})", true},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"industryIdentifiers":[["ISBN_13","9","x"]]}}]})", false},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"imageLinks":{"small":"x"}}}]})", true},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"imageLinks":null}}]})", true},
        {R"({"totalItems":1,"items":[{"volumeInfo":{"imageLinks":"x"}}]})", false},
        {R"({"totalItems":1,"TotalItems":"x","kind":{"a":[1]},"items":[{"volumeInfo":{"Title":5,"x":[null]}}]})", true},
        {R"([1,null])", true},
        {R"([1])", false},
        {R"({"totalItems":1,"items":[[[null,null,null,null,320,null,null,null,null]]]})", true},
        {R"({"totalItems":1,"items":[[[null,null,null,null,320,null,null,null]]]})", false},
        {R"("x")", false},
    };
    for (const auto& c : cases) {
        // The bodies are all well-formed JSON, so a refusal here comes from the field checks and
        // not from parsing.
        auto read = read_google_response(Json::parse(c.body));
        EXPECT_EQ(read.has_value(), c.ok) << c.body;
    }
    auto full = read_google_response(Json::parse(
        R"({"totalItems":1,"items":[{"volumeInfo":{"title":" T ","authors":["A","B"],"pageCount":320,)"
        R"("industryIdentifiers":[["ISBN_10","0306406152"]],"imageLinks":{"thumbnail":"http://x/y"}}}]})"));
    // Must hold before the lines below look inside the optional values.
    ASSERT_TRUE(full);
    const auto& v = (*full->items)[0].volume_info;
    // The reader keeps the blanks around the title; it checks types but does not tidy text.
    EXPECT_EQ(*v.title, " T ");
    EXPECT_EQ(*v.page_count, 320u);
    // The identifier was given as a two-entry array, so this shows that the second position is
    // taken as the number.
    EXPECT_EQ((*v.industry_identifiers)[0].identifier, "0306406152");
    EXPECT_EQ(*v.image_links->thumbnail, "http://x/y");
}

// Unlike the Google reader, these readers are lenient: a missing member or one of another type
// yields an empty text or is left out, without failing the record.
TEST(CatalogReaders, MembersOfOtherKindsCountAsEmpty) {
    const Json doc = Json::parse(
        R"({"title":"  Başlık \n","n":5,"list":["a",1,"b",null,"c","d","e","f","g","h","i"],"one":"x",)"
        R"("names":[{"name":"A"},{"nm":"B"},{"name":7},"C",{"name":"D"}]})");
    EXPECT_EQ(read_text_member(doc, "title"), "Başlık");
    EXPECT_EQ(read_text_member(doc, "n"), "");
    EXPECT_EQ(read_text_member(doc, "missing"), "");
    // The limit of eight applies to texts, not to array entries. The number and the null are
    // skipped without using up a place, so the list runs to h and only i is cut off. Counting them
    // would have ended it at f.
    EXPECT_EQ(join_array_texts(doc, "list"), "a, b, c, d, e, f, g, h");
    EXPECT_EQ(join_array_texts(doc, "one"), "");
    // B sits under another member name, 7 is not a text and "C" is not an object, so only A and D
    // remain.
    EXPECT_EQ(collect_name_members(doc["names"]), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(collect_first_name_members(doc["names"], 1), (std::vector<std::string>{"A"}));
}

// Here 320.0 is accepted and shortened to 320, while a number written as text gives an empty
// result instead of an error.
TEST(CatalogReaders, PageCountOnlyFromWholeNumbers) {
    const std::pair<std::string, std::string> cases[] = {
        {"320", "320"}, {"320.0", "320"}, {"\"320\"", ""}, {"null", ""}, {"320.5", ""}, {"[320]", ""}, {"0", "0"},
    };
    for (const auto& [json, expected] : cases) EXPECT_EQ(page_count_text(Json::parse(json)), expected) << json;
}

TEST(CatalogMappings, OpenLibraryBookAndGoogleVolume) {
    OnlineServices services;
    services.open_library_covers_base = "https://covers.openlibrary.org";
    Json subjects = Json::array();
    // Ten subjects, two more than the category keeps, so the cut after K8 becomes visible.
    for (int i = 1; i <= 10; ++i) subjects.push_back({{"name", "K" + std::to_string(i)}});
    const Json book = {{"title", " Kuyucaklı Yusuf "},
                       {"authors", {{{"name", "Sabahattin Ali"}}, {{"name", "B"}}}},
                       {"publishers", {{{"name", "YKY"}}}},
                       {"publish_date", " March 2005 "},
                       {"number_of_pages", 320},
                       {"subjects", subjects}};
    auto m = map_open_library_book(book, "9789753638029", services);
    EXPECT_EQ(m.title, "Kuyucaklı Yusuf");
    EXPECT_EQ(m.author, "Sabahattin Ali, B");
    EXPECT_EQ(m.publisher, "YKY");
    // The whole date text is kept after trimming; no year is picked out of it.
    EXPECT_EQ(m.publication_year, "March 2005");
    EXPECT_EQ(m.category, "K1, K2, K3, K4, K5, K6, K7, K8");
    EXPECT_EQ(m.page_count, "320");
    // The cover address is built from the configured base and the ISBN. The book record above
    // contains no cover at all.
    EXPECT_EQ(m.cover_url, "https://covers.openlibrary.org/b/isbn/9789753638029-L.jpg");
    EXPECT_EQ(m.source, "openlibrary");
    EXPECT_EQ(m.source_label, "Open Library");

    GoogleVolume v;
    v.title = " T ";
    v.authors = std::vector<std::string>{"A", "B"};
    v.categories = std::vector<std::string>{"X", "Y"};
    v.page_count = 99;
    v.language = "tr";
    v.image_links = GoogleImages{"http://books.google.com/t.jpg"};
    // A date with hyphens is cut to its first part, so 2005-03-01 gives 2005. Text without a
    // hyphen, such as March 2005, passes through whole.
    for (auto [date, year] : {std::pair{"2005-03-01", "2005"}, {"2005", "2005"}, {"March 2005", "March 2005"}}) {
        v.published_date = date;
        EXPECT_EQ(map_google_volume(v, "9789753638029").publication_year, year);
    }
    auto g = map_google_volume(v, "9789753638029");
    // The Google mapping leaves the blanks around the title, whereas the Open Library mapping
    // above trims them.
    EXPECT_EQ(g.title, " T ");
    EXPECT_EQ(g.author, "A, B");
    EXPECT_EQ(g.category, "X, Y");
    EXPECT_EQ(g.page_count, "99");
    EXPECT_EQ(g.language, "tr");
    // The thumbnail came with http and is rewritten to https, the only scheme the cover command
    // accepts.
    EXPECT_EQ(g.cover_url, "https://books.google.com/t.jpg");
    EXPECT_EQ(g.source, "google_books");
}

TEST(CatalogPickers, MatchByIsbnAndNeedATitle) {
    // The first three entries each fail for one reason: isbn is not a list, the matching number is
    // not a text, the title is blank. The fourth matches although its ISBN has hyphens, so the
    // forms are compared after normalizing.
    const Json docs = Json::parse(R"([
        {"isbn":"9780306406157","title":"no list"},
        {"isbn":["111", 9780306406157],"title":"number only"},
        {"isbn":["0306406152","9780306406157"],"title":"  "},
        {"isbn":["978-0-306-40615-7"],"title":"second"}
    ])");
    const Json* pick = pick_search_document(docs, "9780306406157");
    ASSERT_TRUE(pick);
    EXPECT_EQ((*pick)["title"], "second");
    // No match gives a null pointer, so callers must test the result before using it.
    EXPECT_FALSE(pick_search_document(docs, "9780000000002"));

    auto item = [](std::string type, std::string id, std::optional<std::string> title) {
        GoogleItem i;
        i.volume_info.title = title;
        i.volume_info.industry_identifiers = std::vector<GoogleIdentifier>{{type, id}};
        return i;
    };
    // The first item has the right number under an unaccepted type and the second has a blank
    // title. The third is chosen because 0306406152 is the ten-digit form of 9780306406157: the
    // same nine digits after 978, with its own check digit.
    std::vector<GoogleItem> items{item("OTHER", "9780306406157", "other type"), item("ISBN_13", "9780306406157", " "),
                                  item("ISBN_10", "0306406152", "by ten")};
    const GoogleItem* g = pick_google_item(items, "9780306406157");
    ASSERT_TRUE(g);
    EXPECT_EQ(*g->volume_info.title, "by ten");
    EXPECT_FALSE(pick_google_item({items[0]}, "9780306406157"));
}

}  // namespace
}  // namespace sorvek
