// The online catalogue's costs on 50,000 copies: lookup_book_metadata for an ISBN only the walk's
// last copy holds and for one no copy holds (the walk plus three requests to an instant loopback
// stand-in), beside the same SELECT with ISBN normalisation on a plain SQLite file; and a cover of
// 2,097,152 bytes fetched over loopback HTTPS beside a plain libcurl download of the same file.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "../tests/catalog/fake_service.h"
#include "books/cover_fetch.h"
#include "books/isbn.h"
#include "books/isbn_lookup.h"
#include "db/connection.h"
#include "db/schema.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvek;

constexpr int kCopies = 50'000;
// The generated ISBNs all begin 978-975, so this one, beginning 978605, can match only the row it
// is given to.
constexpr const char* kLastIsbn = "9786053601234";

// Every copy dated and with an ISBN of its own except the last of the walk: undated, kLastIsbn.
bool fill(sql::Database& db) {
    // One transaction covers all the inserts; without it SQLite would commit, and flush to disk,
    // 50,000 times.
    if (!create_schema(db) || !db.exec("BEGIN")) return false;
    auto st = db.prepare("INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, kayit_tarihi) VALUES (?1, ?2, ?3, 'Yazar', ?4)");
    if (!st) return false;
    for (int i = 0; i < kCopies; ++i) {
        char id[16], isbn[24], day[16];
        std::snprintf(id, sizeof id, "SOR%05d", i + 1);
        // The hyphens are deliberate: a stored ISBN such as 978-975-0000012 equals a plain digit
        // string only after normalisation, so both walks have to do that work on these rows.
        std::snprintf(isbn, sizeof isbn, "978-975-%07d", i);
        // Years run from 2015 to 2024, months from 1 to 12 and days from 1 to 28, so every date
        // exists in its month. For i = 13 the result is 2018-02-14.
        std::snprintf(day, sizeof day, "20%02d-%02d-%02d", 15 + i % 10, 1 + i % 12, 1 + i % 28);
        const bool last = i == kCopies - 1;
        st->bind(1, id).bind(2, last ? std::string(kLastIsbn) : std::string(isbn)).bind(3, "Kitap " + std::to_string(i));
        // The walk sorts by COALESCE(kayit_tarihi, '') descending, and an empty string sorts below
        // every date, so the undated row comes last. Giving it a date would move it forward and
        // shorten the walk.
        if (last) st->bind(4, nullptr);
        else st->bind(4, day);
        if (!st->run()) return false;
        st->reset();
    }
    return db.exec("COMMIT").has_value();
}

// The plain baseline: the look-up's SELECT, every row read and its ISBN normalised.
bool plain_walk(sql::Database& db, const std::string& isbn) {
    // The order decides how far the walk goes: newest date first, kitap_id breaking ties, undated
    // copies at the end. For kLastIsbn this means all 50,000 rows are read.
    auto st = db.prepare(
        "SELECT COALESCE(isbn, ''), kitap_adi, COALESCE(yazar, ''), COALESCE(yayinevi, ''), COALESCE(baski_yili, ''), "
        "COALESCE(kategori, ''), COALESCE(cevirmen, ''), COALESCE(sayfa_sayisi, ''), COALESCE(dil, ''), "
        "COALESCE(kapak_url, '') FROM Kitaplar ORDER BY COALESCE(kayit_tarihi, '') DESC, kitap_id");
    if (!st) return false;
    while (st->step().value_or(false)) {
        std::string columns[10];
        // All ten columns are copied into strings although only the first is compared, so the
        // baseline also pays for reading a full record.
        for (int c = 0; c < 10; ++c) columns[c] = st->text(c).value_or("");
        if (normalize_isbn(columns[0]) == isbn) return true;
    }
    return false;
}

// With the default nine runs the sorted index 4 is the true middle, which keeps one slow run from
// shifting the figure. An even count would give the upper of the two middle values, and times must
// be at least 1. The outcome of run is not looked at.
template <class F>
double median_ms(F run, int times = 9) {
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// libcurl treats any return value other than the number of bytes offered as a write error and
// stops the transfer, so the full product is returned. user is the counter set through
// CURLOPT_WRITEDATA.
std::size_t discard(char*, std::size_t size, std::size_t count, void* user) {
    *static_cast<std::size_t*>(user) += size * count;
    return size * count;
}

// A plain libcurl download with the same trust and resolution as the cover fetch.
std::size_t curl_download(const std::string& url, const OnlineServices& services) {
    // A new handle for each download means no connection is reused, so every run includes the TCP
    // and TLS handshakes.
    CURL* c = curl_easy_init();
    curl_slist* resolve = nullptr;
    for (const auto& entry : services.resolve) resolve = curl_slist_append(resolve, entry.c_str());
    std::size_t bytes = 0;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, services.trusted_certificates.c_str());
    // libcurl keeps this pointer without copying the list, so the list is freed only after the
    // handle is cleaned up.
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &bytes);
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    curl_slist_free_all(resolve);
    return bytes;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/sorvek-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path folder = pattern;
    const std::string key = "YmVuY2gta2V5LWZvci10aGUtYm9vay1zZWFyY2gtMDE=";
    // Only a finished ISBN measurement turns this to 0; the cover part does not change it.
    int status = 1;
    {
        // The enclosing block ends the connections and both local servers before the folder is
        // removed.
        auto encrypted = open_with_database_key(folder / "encrypted.db", OpenMode::create, key);
        auto plain = sql::Database::open((folder / "plain.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        test::FakeService catalogue;
        // Each of the three routes answers with an empty result, so none of them ends the search
        // early and a miss costs all three requests.
        catalogue.server().Get("/api/books", [](const httplib::Request&, httplib::Response& r) { test::reply_json(r, "{}"); });
        catalogue.server().Get("/search.json", [](const httplib::Request&, httplib::Response& r) {
            test::reply_json(r, R"({"numFound":0})");
        });
        catalogue.server().Get("/books/v1/volumes", [](const httplib::Request&, httplib::Response& r) {
            test::reply_json(r, R"({"totalItems":0})");
        });
        OnlineServices services;
        // One local server plays all three services; their differing paths keep the requests
        // apart.
        services.open_library_base = services.open_library_covers_base = services.google_books_base = catalogue.base();
        if (encrypted && plain && fill(*encrypted) && fill(*plain)) {
            // The look-up is handed a way to open the encrypted file, not an open connection, so
            // opening it belongs to its measured time. The plain connection is opened once,
            // outside the timing.
            auto open = [&] { return open_with_database_key(folder / "encrypted.db", OpenMode::read_only, key); };
            auto plain_ro = sql::Database::open((folder / "plain.db").string(), SQLITE_OPEN_READONLY);
            std::printf("ISBN look-up on 50,000 copies (median of 9 runs)\n");
            std::printf("  %-34s %12s %12s\n", "case", "lookup ms", "plain ms");
            const double held = median_ms([&] { (void)lookup_book_metadata(open, kLastIsbn, services); });
            const double held_plain = median_ms([&] { (void)plain_walk(*plain_ro, kLastIsbn); });
            std::printf("  %-34s %12.2f %12.2f\n", "held by the last copy of the walk", held, held_plain);
            // No generated ISBN begins 978000, so both walks read every row. Only the look-up then
            // goes on to the requests, which are part of its figure and not of the plain one.
            const double none = median_ms([&] { (void)lookup_book_metadata(open, "9780000000019", services); });
            const double none_plain = median_ms([&] { (void)plain_walk(*plain_ro, "9780000000019"); });
            std::printf("  %-34s %12.2f %12.2f\n", "held by none (+3 requests)", none, none_plain);
            status = 0;
        } else {
            std::fprintf(stderr, "could not build the benchmark library\n");
        }

        // The cover: 2 MiB over loopback HTTPS.
        auto certificate = test::make_test_certificate(folder, {"books.google.com"});
        test::FakeService covers(certificate);
        // The body is sized from the limit constant itself, so the test sits exactly at the limit.
        // The printed size is fixed text and has to follow if the constant changes.
        const std::string image(kCoverSizeLimit, 'x');
        covers.server().Get("/cover.png", [&](const httplib::Request&, httplib::Response& r) { r.set_content(image, "image/png"); });
        services.cover_hosts.exact = {"books.google.com"};
        services.trusted_certificates = certificate.certificate.string();
        services.resolve = {"books.google.com:" + std::to_string(covers.port()) + ":127.0.0.1"};
        services.cover_allowed_addresses = {"127.0.0.1"};
        // The port must be the one in the resolve entry; libcurl applies an entry only when both
        // host and port match.
        const std::string url = "https://books.google.com:" + std::to_string(covers.port()) + "/cover.png";
        const double fetch = median_ms([&] { (void)fetch_cover_image(url, services); });
        const double plain_curl = median_ms([&] { (void)curl_download(url, services); });
        std::printf("cover of 2,097,152 bytes over loopback HTTPS (median of 9 runs)\n");
        std::printf("  fetch_cover_image %.2f ms, plain libcurl download %.2f ms\n", fetch, plain_curl);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
