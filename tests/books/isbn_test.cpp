/*
 * Checks ISBN clean-up, conversion and comparison, then the cover address and JSON form of book
 * metadata. The tests feed mostly tables of input and expected output to pure functions, so they
 * need no database. Clean-up leaves digits and X, conversion turns a valid ISBN-10 into its
 * ISBN-13, and matching has to see both forms as the same book.
 */
#include "books/isbn.h"

#include <gtest/gtest.h>

#include "books/book_metadata.h"

namespace sorvek {
namespace {

TEST(Isbn, Normalize) {
    // Separators and other letters drop out and x becomes X, which is kept even in the middle.
    // Only ASCII digits count, so digits of other scripts vanish.
    const std::pair<const char*, const char*> cases[] = {
        {" 978-975-458-902-3 ", "9789754589023"},
        {"975-458-902-x", "975458902X"},
        {"isbn 123x", "123X"},
        {"12X34", "12X34"},
        {"", ""},
        {"ISBN yok", ""},
        {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", ""},  // full-width 123
        {"\xD9\xA1\xD9\xA2\xD9\xA3", ""},              // Arabic-Indic 123
    };
    for (auto [in, out] : cases) EXPECT_EQ(normalize_isbn(in), out) << in;
}

TEST(Isbn, Canonical) {
    // A ten-place number with a correct check digit gets 978 in front and a new check digit:
    // 0306406152 becomes 978030640615 plus 7, since the weighted sum is 93. Anything else stays
    // unconverted.
    const std::pair<const char*, const char*> cases[] = {
        {"975458902X", "9789754589023"},
        {"975-458-902-x", "9789754589023"},
        {"9754589021", "9754589021"},        // wrong ISBN-10 check digit
        {"9789754589024", "9789754589024"},  // wrong ISBN-13 check digit: never tested
        {"12345", "12345"},
        {"9754X89021", "9754X89021"},        // X before the tenth place
        {"0306406152", "9780306406157"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(canonical_isbn(in), out) << in;
}

TEST(Isbn, Match) {
    EXPECT_TRUE(isbns_match("975458902X", "978-975-458-902-3"));
    // The wrong check digit keeps the first number in its ten-digit form, so it cannot equal the
    // thirteen-digit one.
    EXPECT_FALSE(isbns_match("9754589021", "9789754589023"));
    EXPECT_TRUE(isbns_match("9789754589023", "978 9754589023"));
    // Both sides clean up to nothing and two empty values match, so a match does not prove that an
    // ISBN is present.
    EXPECT_TRUE(isbns_match("", "---"));
}

TEST(BookMetadata, ForceHttps) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://covers.example.org/b/1.jpg", "https://covers.example.org/b/1.jpg"},
        {"  https://covers.example.org/a.jpg \t", "https://covers.example.org/a.jpg"},
        {"HTTP://covers.example.org/a.jpg", ""},
        {"Https://covers.example.org/a.jpg", ""},
        {"data:image/png;base64,AAAA", ""},
        {"/covers/a.jpg", ""},
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(force_https_url(in), out) << in;
}

TEST(BookMetadata, JsonCarriesAllTwelveKeysInOrder) {
    // Fields left unset must still appear as empty strings, and comparing the dumped text also
    // fixes the order of the keys.
    BookMetadata m;
    m.isbn = "9789754589023";
    m.source = std::string(kSourceMerge);
    m.source_label = std::string(source_label(kSourceMerge));
    const auto json = to_json(m);
    EXPECT_EQ(json.dump(),
              R"({"isbn":"9789754589023","title":"","author":"","publisher":"","publicationYear":"","category":"",)"
              R"("translator":"","pageCount":"","language":"","coverUrl":"","source":"merge",)"
              R"("sourceLabel":"Open Library ve Google Books"})");
    EXPECT_EQ(source_label(kSourceExistingCopy), "Okuldaki mevcut kopya");
    EXPECT_EQ(source_label(kSourceOpenLibrarySearch), "Open Library");
}

}  // namespace
}  // namespace sorvek
