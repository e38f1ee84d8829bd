// The three commands through the real dispatcher: guards, their order and what each reaches.
#include <gtest/gtest.h>

#include "fake_service.h"
#include "support/admin_fixture.h"

namespace sorvek {
namespace {

constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";
constexpr const char* kNoDatabase = "Sorvek veritabanı bulunamadı.";

// Sends both online services to the local fake, so commands pass through the dispatcher without
// reaching the network.
class CatalogCommands : public test::AdminFixture {
protected:
    // The override hides the base version, so the base setup has to be called explicitly before
    // the addresses are replaced.
    void SetUp() override {
        AdminFixture::SetUp();
        platform.online.open_library_base = fake.base();
        platform.online.open_library_covers_base = "https://covers.example";
        platform.online.google_books_base = fake.base();
        fake.server().Get("/api/books", [](const httplib::Request&, httplib::Response& r) {
            test::reply_json(r, R"({"ISBN:9780306406157":{"title":"<b>Açık</b>","authors":[{"name":"Yazar"}]}})");
        });
        // A key other than DOGRU is refused with a message that repeats it, which lets a test
        // notice a key leaking into the answer. A request without a key succeeds.
        fake.server().Get("/books/v1/volumes", [](const httplib::Request& q, httplib::Response& r) {
            if (q.has_param("key") && q.get_param_value("key") != "DOGRU")
                return test::reply_json(r, R"({"error":{"message":"bad key )" + q.get_param_value("key") + R"("}})", 400);
            test::reply_json(r, R"({"totalItems":0})");
        });
    }
    test::FakeService fake;
};

// Pins the order of refusals: missing argument, then session, then database, and the ISBN check
// last. Each call also has a later fault, so a changed order would show a different sentence.
TEST_F(CatalogCommands, LookupGuardsComeBeforeTheIsbn) {
    EXPECT_EQ(run("lookup_book_metadata", "{}").error(),
              "command lookup_book_metadata missing required key isbn");
    end_session();
    EXPECT_EQ(run("lookup_book_metadata", R"({"isbn":""})").error(), kAdminRequired);
    EXPECT_EQ(run("test_google_books_api", R"({"apiKey":""})").error(), kAdminRequired);

    // A new state has no open database. Starting a session in it by hand gets past the first guard
    // and exposes the second.
    AppState fresh{clock.source()};
    {
        // The lock is released at the end of this block. The command checks the session too and
        // must not find it still held.
        auto session = fresh.admin_session.lock();
        start_admin_session(fresh, *session);
    }
    EXPECT_EQ(test::call(fresh, platform, "lookup_book_metadata", R"({"isbn":""})").error(), kNoDatabase);
    start_session();
    EXPECT_EQ(run("lookup_book_metadata", R"({"isbn":"12345"})").error(), "Geçerli bir ISBN-10 veya ISBN-13 girin.");
    // None of the refused calls may have sent a request.
    EXPECT_TRUE(fake.requests().empty());
}

// The hyphens must be gone before the lookup, because the fake's answer is filed under the plain
// digits. Markup in the title is passed on unchanged as text.
TEST_F(CatalogCommands, LookupAnswersTheRecord) {
    auto answer = run("lookup_book_metadata", R"({"isbn":"978-0-306-40615-7"})");
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value["title"], "<b>Açık</b>");
    EXPECT_EQ(answer.value["source"], "openlibrary");
    EXPECT_EQ(answer.value["coverUrl"], "https://covers.example/b/isbn/9780306406157-L.jpg");
}

TEST_F(CatalogCommands, GoogleTestUsesTheGivenKeyNeverTheStoredOne) {
    set_setting("google_books_api_key", "STORED");
    // A blank key means an anonymous test; it does not fall back to the stored key.
    EXPECT_EQ(run("test_google_books_api", R"({"apiKey":"   "})").value, "Google Books anonim bağlantısı başarılı.");
    EXPECT_FALSE(fake.requests().back().target.contains("STORED"));
    // The fake compares the key exactly, so success also proves that the blanks were trimmed.
    EXPECT_EQ(run("test_google_books_api", R"({"apiKey":" DOGRU "})").value,
              "Google Books API anahtarı ve bağlantısı doğrulandı.");
    auto refused = run("test_google_books_api", R"({"apiKey":"YANLIS-123"})");
    EXPECT_FALSE(refused.ok);
    // Comparing the whole sentence shows that neither the given key nor the service's message
    // reaches the user.
    EXPECT_EQ(refused.error(), "Kayıtlı künye bağlantı anahtarı doğrulanamadı. Ayarlar bölümündeki anahtarı denetleyin.");
}

// A new state has neither session nor database, so getting the address error instead of a guard's
// sentence proves that the command has no such guards.
TEST_F(CatalogCommands, CoverNeedsNeitherSessionNorDatabase) {
    AppState fresh{clock.source()};
    EXPECT_EQ(test::call(fresh, platform, "fetch_cover_image", R"({"url":"http://books.google.com/a.jpg"})").error(),
              "Kapak yalnız güvenli HTTPS adresinden yüklenebilir.");
    EXPECT_EQ(test::call(fresh, platform, "fetch_cover_image", R"({"url":1})").error(),
              "invalid args `url` for command `fetch_cover_image`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace sorvek
