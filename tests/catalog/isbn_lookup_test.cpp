// The ISBN look-up: the school's own copies first, then both services, merged.
#include <gtest/gtest.h>

#include "books/isbn_lookup.h"
#include "books/library_fixture.h"
#include "fake_service.h"

namespace sorvek {
namespace {

using namespace std::chrono_literals;

// Runs look-ups against one local server that plays both services, so their requests differ by
// path and not by base address. The default answers hold no book. A look-up that gets past the
// school's own copies therefore ends in the not-found sentence, and the recorded requests show
// whether it went out at all.
class IsbnLookup : public test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        services.open_library_base = fake.base();
        services.open_library_covers_base = "https://covers.example";
        services.google_books_base = fake.base();
        fake.server().Get("/api/books", [](const httplib::Request&, httplib::Response& r) { test::reply_json(r, "{}"); });
        fake.server().Get("/search.json", [](const httplib::Request&, httplib::Response& r) {
            test::reply_json(r, R"({"numFound":0})");
        });
        fake.server().Get("/books/v1/volumes", [](const httplib::Request&, httplib::Response& r) {
            test::reply_json(r, R"({"totalItems":0})");
        });
    }

    // Hands over a function that opens the database read-only instead of an open connection, so
    // the look-up itself decides when to open it.
    Result<BookMetadata> lookup(const std::string& isbn) {
        auto open = [this] { return open_database_read_only(path, test::compatibility_keys(key)); };
        return lookup_book_metadata(open, isbn, services, 2000ms);
    }

    // The cover goes in with a separate UPDATE after the row exists. The helper returns void
    // because ASSERT_TRUE needs that, and a failure there leaves this helper without ending the
    // calling test.
    void add_copy(const std::string& id, std::optional<std::string> isbn, std::optional<std::string> date,
                  const std::string& status = "Rafta", std::optional<std::string> cover = "") {
        add({.id = id, .title = "Kitap " + id, .isbn = isbn, .author = "Yazar", .status = status, .date = date});
        auto st = db.prepare("UPDATE Kitaplar SET kapak_url = ?1 WHERE kitap_id = ?2");
        st->bind(1, cover).bind(2, id);
        ASSERT_TRUE(st->run());
    }

    test::FakeService fake;
    OnlineServices services;
};

TEST_F(IsbnLookup, IsbnMustKeepTenOrThirteenCharacters) {
    // Length is judged after the hyphens are dropped: the last text has 14 digits left and is
    // refused, as are 9, 11 and 12.
    for (std::string bad : {"", "abc", "123456789", "12345678901", "123456789012", "978-0-306-40615-7-1"}) {
        auto r = lookup(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), "Geçerli bir ISBN-10 veya ISBN-13 girin.") << bad;
    }
    // Neither the check digit nor the place of X is judged.
    for (std::string good : {"0306406153", "XXXXXXXXXX", "978 0 306 40615 7", "030640615x"}) {
        // Ending in the not-found sentence proves that the text passed the form check and reached
        // the services.
        auto r = lookup(good);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Eser çevrimiçi kaynaklarda bulunamadı. Bilgileri elle girebilirsiniz.") << good;
    }
    // Four accepted numbers at three requests each make 12, so the six refused texts sent nothing.
    EXPECT_EQ(fake.requests().size(), 12u);
}

TEST_F(IsbnLookup, LocalCopyAnswersWithoutTheNetwork) {
    // The copy is stored with hyphens and asked for without them, and its lost status does not
    // keep it from answering.
    add_copy("SOR-1", "978-0-306-40615-7", "2024-01-01", "Kayıp", "http://img.example/k.jpg");
    auto r = lookup("9780306406157");
    ASSERT_TRUE(r) << r.error();
    // Comparing the dumped text fixes the order of the keys as well as their values. The ISBN
    // comes back as stored, hyphens included, while the http cover address becomes https.
    EXPECT_EQ(to_json(*r).dump(),
              Json({{"isbn", "978-0-306-40615-7"}, {"title", "Kitap SOR-1"}, {"author", "Yazar"}, {"publisher", ""},
                    {"publicationYear", ""}, {"category", ""}, {"translator", ""}, {"pageCount", ""},
                    {"language", ""}, {"coverUrl", "https://img.example/k.jpg"}, {"source", "existing_copy"},
                    {"sourceLabel", "Okuldaki mevcut kopya"}})
                  .dump());
    EXPECT_TRUE(fake.requests().empty());
    // Lower-case x and blanks in the request; a lent copy answers too.
    add_copy("SOR-2", "030640615X", "2024-01-01", "Ödünçte");
    auto ten = lookup(" 0-306-40615-x ");
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->isbn, "030640615X");
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(IsbnLookup, NewestDayThenSmallerIdThenUndated) {
    // A copy without a date still answers as long as no dated one competes.
    add_copy("B", "9780306406157", std::nullopt);
    EXPECT_EQ(lookup("9780306406157")->title, "Kitap B");
    add_copy("C", "9780306406157", "2023-05-01");
    add_copy("A2", "9780306406157", "2024-02-01");
    // A1 is added after A2 with the same day, so insertion order cannot explain its win. Both beat
    // Z and C by date, and the undated B comes last.
    add_copy("A1", "9780306406157", "2024-02-01");
    add_copy("Z", "9780306406157", "2023-12-31");
    EXPECT_EQ(lookup("9780306406157")->title, "Kitap A1");
}

TEST_F(IsbnLookup, TenAndThirteenDigitFormsDoNotMatchLocally) {
    // This is the ten-digit number of the very book asked for below, yet it does not match. Empty
    // and NULL numbers do not match either.
    add_copy("SOR-1", "0306406152", "2024-01-01");
    add_copy("SOR-2", "", "2024-01-01");
    add_copy("SOR-3", std::nullopt, "2024-01-01");
    auto r = lookup("9780306406157");
    ASSERT_FALSE(r);
    // The three requests show that no local copy answered and that the look-up went on to the
    // services.
    EXPECT_EQ(fake.requests().size(), 3u);
}

TEST_F(IsbnLookup, CoverAddressesOfCopies) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://x.example/a.jpg", "https://x.example/a.jpg"},
        {" https://x.example/a.jpg ", "https://x.example/a.jpg"},
        {"HTTP://x.example/a.jpg", ""},
        {"/relative.jpg", ""},
        {"ftp://x.example/a.jpg", ""},
        {"", ""},
    };
    int i = 0;
    for (const auto& [stored, answered] : cases) {
        // Eleven fixed digits plus 10 to 15 give thirteen, so each case has its own ISBN and
        // cannot be answered by a copy from an earlier round.
        const std::string isbn = "97803064061" + std::to_string(10 + i);
        add_copy("K" + std::to_string(i++), isbn, "2024-01-01", "Rafta", stored);
        EXPECT_EQ(lookup(isbn)->cover_url, answered) << stored;
    }
}

// Builds a service's record with deliberate gaps: only google_books has a language and only the
// other source has a cover, so a merge must draw on both. The foreign ISBN and the blanks around
// the author show what the merge replaces or trims.
BookMetadata record(std::string source, std::string title, std::string category) {
    BookMetadata m;
    m.isbn = "other";
    m.title = std::move(title);
    m.author = " " + source + " yazar ";
    m.category = std::move(category);
    m.translator = "Çevirmen";
    m.language = source == "google_books" ? " tr " : "";
    m.cover_url = source == "google_books" ? "" : "https://covers.example/b.jpg";
    m.source = source;
    m.source_label = std::string(source_label(source));
    return m;
}

TEST(CombineLookupOutcomes, MergeKeepsOneRecord) {
    OnlineSourceResults both{record("openlibrary", "  ", "A,B"), record("google_books", " Google Başlık ", "B,C")};
    // Field by field, the first record wins unless its value is blank: the title "  " gives way to
    // Google's, while the author stays Open Library's. Categories are joined without repeats, so
    // "A,B" and "B,C" give "A, B, C". The translator is dropped although both records have one,
    // and the language keeps its blanks.
    auto m = combine_lookup_outcomes("9780306406157", both);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->isbn, "9780306406157");
    EXPECT_EQ(m->title, "Google Başlık");
    EXPECT_EQ(m->author, "openlibrary yazar");
    EXPECT_EQ(m->category, "A, B, C");
    EXPECT_EQ(m->translator, "");
    EXPECT_EQ(m->language, " tr ");
    EXPECT_EQ(m->cover_url, "https://covers.example/b.jpg");
    EXPECT_EQ(m->source, "merge");
    EXPECT_EQ(m->source_label, "Open Library ve Google Books");
    // Category lists made of nothing but commas and blanks leave an empty text, with no stray
    // separators.
    EXPECT_EQ(combine_lookup_outcomes("1", {record("openlibrary", "", ""), record("google_books", "", " , ,")})->category,
              "");

    auto only = record("google_books", " G ", "x");
    // With one record there is no merge: it passes through unchanged, keeping its own ISBN "other"
    // and the blanks in " G ".
    auto one = combine_lookup_outcomes("9780306406157", {CatalogFailure::Unavailable, only});
    ASSERT_TRUE(one);
    EXPECT_EQ(to_json(*one), to_json(only));
}

TEST(CombineLookupOutcomes, SentencePriorityWhenNothingFound) {
    using F = CatalogFailure;
    const std::string key = "Kayıtlı künye bağlantı anahtarı doğrulanamadı. Ayarlar bölümündeki anahtarı denetleyin.";
    const std::string quota = "Çevrimiçi künye sorgulama sınırına ulaşıldı. Biraz sonra yeniden deneyebilirsiniz.";
    const std::string none = "Eser çevrimiçi kaynaklarda bulunamadı. Bilgileri elle girebilirsiniz.";
    const std::string later =
        "Künye sorgusu şu anda tamamlanamadı. Daha sonra yeniden deneyebilir veya bilgileri elle girebilirsiniz.";
    // A rejected key outranks a used-up quota, whichever service reports it. "Not found" needs
    // both services to say so; one failure beside a NotFound gives the try-later sentence, since
    // the book may still exist there.
    const std::tuple<SourceOutcome, SourceOutcome, std::string> cases[] = {
        {F::QuotaExceeded, F::KeyRejected, key},  {F::KeyRejected, NotFound{}, key},
        {F::QuotaExceeded, NotFound{}, quota},    {NotFound{}, F::QuotaExceeded, quota},
        {F::Unavailable, F::QuotaExceeded, quota}, {NotFound{}, NotFound{}, none},
        {F::Unavailable, NotFound{}, later},      {NotFound{}, F::InvalidAnswer, later},
        {F::InvalidAnswer, F::Unavailable, later},
    };
    for (const auto& [ol, gb, sentence] : cases) {
        auto r = combine_lookup_outcomes("9780306406157", {ol, gb});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), sentence);
    }
}

}  // namespace
}  // namespace sorvek
