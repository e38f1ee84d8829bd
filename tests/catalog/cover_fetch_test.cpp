// Cover images from trusted hosts, through a loopback HTTPS stand-in with a test-made certificate.
#include <gtest/gtest.h>

#include <thread>

#include "books/cover_fetch.h"
#include "books/cover_url.h"
#include "fake_service.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

using namespace std::chrono_literals;

// The tests compare r.error() with these sentences by equality, so each one must match what
// fetch_cover_image returns to the last character. Which sentence comes back also shows which
// check ended the fetch.
const std::string kInvalid = "Kapak adresi geçersiz.";
const std::string kNotHttps = "Kapak yalnız güvenli HTTPS adresinden yüklenebilir.";
const std::string kUntrusted = "Kapak adresinin alan adına güvenilmiyor.";
const std::string kUnreachable = "Kapak görseline ulaşılamadı.";
const std::string kBadStatus = "Kapak görseli indirilemedi.";
const std::string kNotImage = "Kapak bağlantısı geçerli bir görsel döndürmedi.";
const std::string kTooLarge = "Kapak görseli 2 MB güvenlik sınırını aşıyor.";
const std::string kUnreadable = "Kapak görseli okunamadı.";

// CoverServer puts each of these names into the certificate and maps it to 127.0.0.1. A host that
// is meant to answer in those tests has to be listed here, or the client finds neither the
// loopback server nor a matching certificate.
const std::vector<std::string> kNames = {"books.google.com", "covers.openlibrary.org", "a.b.googleusercontent.com",
                                         "x.books.google.com", "googleusercontent.com"};

// Runs each text through parse_absolute_url and, for special schemes, back through serialize_url.
// An empty scheme in the table marks text that must not parse at all.
TEST(CoverUrl, ParsesLikeTheUrlStandard) {
    struct Case {
        std::string text;
        std::string scheme;  // "" for invalid
        std::string host;
        // Compared only when the parsed URL is marked special, which is why the data: row can
        // leave it empty.
        std::string rebuilt;
    };
    const Case cases[] = {
        {"HTTPS://Books.Google.COM:443/a b?x=1 2#frag", "https", "books.google.com",
         "https://books.google.com/a%20b?x=1%202"},
        {"https://books.google.com@evil.example/", "https", "evil.example", "https://books.google.com@evil.example/"},
        {"https://evil.example\\@books.google.com/", "https", "evil.example", "https://evil.example/@books.google.com/"},
        {"https:\\\\books.google.com\\x\\..\\y", "https", "books.google.com", "https://books.google.com/y"},
        {"https://b\tooks.google.com\n/p/./q/%2e%2E/r", "https", "books.google.com", "https://books.google.com/p/r"},
        {"https://0x7f.1/", "https", "127.0.0.1", "https://127.0.0.1/"},
        {"https://[0:0::1]:8443/", "https", "[::1]", "https://[::1]:8443/"},
        {"https://ÖRNEK.com/", "https", "xn--rnek-4qa.com", "https://xn--rnek-4qa.com/"},
        {"https://books.google.com%2Eevil/", "https", "books.google.com.evil", "https://books.google.com.evil/"},
        {"data:image/png;base64,AAAA", "data", "", ""},
        {"http://books.google.com/", "http", "books.google.com", "http://books.google.com/"},
        {"", "", "", ""},
        {"/relative.jpg", "", "", ""},
        {"books.google.com/x.jpg", "", "", ""},
        {"https://", "", "", ""},
        {"https://books.google.com:99999/", "", "", ""},
        {"https://books.google.com:8a/", "", "", ""},
        {"https://bo oks.google.com/", "", "", ""},
        {"https://1.2.3.256/", "", "", ""},
        {"https://[::1/", "", "", ""},
        {"https://a%00b.com/", "", "", ""},
        {"1https://x/", "", "", ""},
    };
    for (const auto& c : cases) {
        auto url = parse_absolute_url(c.text);
        if (c.scheme.empty()) {
            EXPECT_FALSE(url) << c.text;
            continue;
        }
        // ASSERT rather than EXPECT, because the lines below dereference url and must not run when
        // parsing failed.
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme, c.scheme) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        if (url->special) EXPECT_EQ(serialize_url(*url), c.rebuilt) << c.text;
    }
}

// No server is started here: the address text alone has to decide. The data: row has no host yet
// expects kNotHttps, so the scheme must be judged before the host.
TEST(CoverFetch, AddressesJudgedBeforeAnyConnection) {
    OnlineServices services;
    // The first list holds exact names, the second suffixes with their leading dot. So
    // x.books.google.com is refused although books.google.com is listed, and neither
    // googleusercontent.com nor evilgoogleusercontent.com ends in ".googleusercontent.com".
    services.cover_hosts = {{"books.google.com", "covers.openlibrary.org"}, {".googleusercontent.com"}};
    const std::pair<std::string, std::string> cases[] = {
        {"", kInvalid},
        {"   ", kInvalid},
        {"kapak.jpg", kInvalid},
        {"https://", kInvalid},
        {"http://books.google.com/a.jpg", kNotHttps},
        {"data:image/png;base64,AAAA", kNotHttps},
        {"ftp://books.google.com/a.jpg", kNotHttps},
        {"https://x.books.google.com/a.jpg", kUntrusted},
        {"https://googleusercontent.com/a.jpg", kUntrusted},
        {"https://evilgoogleusercontent.com/a.jpg", kUntrusted},
        {"https://books.google.com.evil.example/a.jpg", kUntrusted},
        {"https://books.google.com@evil.example/", kUntrusted},
        {"https://evil.example\\@books.google.com/", kUntrusted},
        {"https://127.0.0.1/a.jpg", kUntrusted},
        {"https://[::1]/a.jpg", kUntrusted},
    };
    for (const auto& [address, sentence] : cases) {
        auto r = fetch_cover_image(address, services, 1000ms);
        ASSERT_FALSE(r) << address;
        EXPECT_EQ(r.error(), sentence) << address;
    }
}

// Feeds is_public_address plain address text, without a socket or a lookup. When a range changes
// in the code, the last address inside it and the first one outside it are the rows to update.
TEST(CoverFetch, OnlyPublicAddressesMayBeReached) {
    // Both sides of every range's edges; an IPv4 address in its mapped IPv6 form is judged as IPv4,
    // a translator's or tunnel's prefix is refused whatever it carries.
    struct Case {
        const char* address;
        bool reachable;
    };
    const Case cases[] = {
        // IPv4
        {"0.0.0.0", false}, {"0.1.2.3", false}, {"0.255.255.255", false}, {"1.0.0.0", true}, {"1.1.1.1", true},
        {"8.8.8.8", true}, {"9.255.255.255", true}, {"10.0.0.0", false}, {"10.0.0.1", false},
        {"10.255.255.255", false}, {"11.0.0.0", true}, {"100.63.255.255", true}, {"100.64.0.0", false},
        {"100.64.0.1", false}, {"100.127.255.255", false}, {"100.128.0.0", true}, {"100.128.0.1", true},
        {"126.255.255.255", true}, {"127.0.0.0", false}, {"127.0.0.2", false}, {"127.255.255.255", false},
        {"128.0.0.0", true}, {"169.253.255.255", true}, {"169.254.0.0", false}, {"169.254.1.1", false},
        {"169.254.255.255", false}, {"169.255.0.0", true}, {"172.15.255.255", true}, {"172.16.0.0", false},
        {"172.16.0.1", false}, {"172.31.255.255", false}, {"172.32.0.0", true}, {"172.32.0.1", true},
        {"191.255.255.255", true}, {"192.0.0.0", false}, {"192.0.0.8", false}, {"192.0.0.9", false},
        {"192.0.0.170", false}, {"192.0.0.255", false}, {"192.0.1.0", true}, {"192.0.2.0", false},
        {"192.0.2.255", false}, {"192.0.3.0", true}, {"192.31.195.255", true}, {"192.31.196.0", false},
        {"192.31.196.255", false}, {"192.31.197.0", true}, {"192.52.192.255", true}, {"192.52.193.1", false},
        {"192.52.194.0", true}, {"192.88.98.255", true}, {"192.88.99.1", false}, {"192.88.100.0", true},
        {"192.167.255.255", true}, {"192.168.0.0", false}, {"192.168.1.1", false}, {"192.168.255.255", false},
        {"192.169.0.0", true}, {"192.169.0.1", true}, {"192.175.47.255", true}, {"192.175.48.1", false},
        {"192.175.49.0", true}, {"198.17.255.255", true}, {"198.18.0.0", false}, {"198.19.255.255", false},
        {"198.20.0.0", true}, {"198.51.99.255", true}, {"198.51.100.7", false}, {"198.51.101.0", true},
        {"203.0.112.255", true}, {"203.0.113.0", false}, {"203.0.113.255", false}, {"203.0.114.0", true},
        {"223.255.255.255", true}, {"224.0.0.0", false}, {"224.0.0.1", false}, {"239.255.255.255", false},
        {"240.0.0.0", false}, {"240.0.0.1", false}, {"255.255.255.254", false}, {"255.255.255.255", false},
        // IPv4 in IPv6 form: mapped is judged as IPv4; compatible (deprecated) is refused.
        {"::ffff:8.8.8.8", true}, {"::ffff:808:808", true}, {"::ffff:127.0.0.1", false},
        {"::ffff:10.1.2.3", false}, {"::ffff:198.18.0.1", false}, {"::ffff:198.20.0.0", true},
        {"::ffff:0.0.0.0", false}, {"::8.8.8.8", false}, {"::127.0.0.1", false}, {"::1:0:0:0", false},
        {"::fffe:8.8.8.8", false}, {"::1:ffff:8.8.8.8", false}, {"::ffff:0:8.8.8.8", false},
        // Translators and tunnels, whatever they carry.
        {"64:ff9b::7f00:1", false}, {"64:ff9b::8.8.8.8", false}, {"64:ff9b::ffff:ffff", false},
        {"64:ff9b:1::1", false}, {"64:ff9b:1:ffff:ffff:ffff:ffff:ffff", false}, {"2001::1", false},
        {"2001:0:4136:e378:8000:63bf:3fff:fdd2", false}, {"2002::1", false}, {"2002:808:808::1", false},
        {"2002:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false}, {"2003::1", true},
        // Other special-purpose IPv6 ranges and their edges.
        {"::", false}, {"::1", false}, {"100::", false}, {"100::1", false}, {"100:0:0:1::1", false},
        {"2001:1::1", false}, {"2001:2::1", false}, {"2001:3::1", false}, {"2001:4:112::1", false},
        {"2001:10::1", false}, {"2001:20::1", false}, {"2001:30::1", false}, {"2001:1ff:ffff::1", false},
        {"2001:200::", true}, {"2001:4860::8888", true}, {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"2001:db8::", false}, {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", false}, {"2001:db9::", true},
        {"2606:4700::1", true}, {"2620:4f:7fff:ffff:ffff:ffff:ffff:ffff", true}, {"2620:4f:8000::1", false},
        {"2620:4f:8001::", true}, {"3ffe:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true}, {"3fff::1", false},
        {"3fff:fff:ffff::1", false}, {"3fff:1000::", true}, {"3fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        // Only 2000::/3 is global unicast.
        {"1fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false}, {"2000::", true}, {"4000::", false},
        {"5f00::1", false}, {"8000::1", false}, {"fbff::1", false}, {"fc00::", false}, {"fc00::1", false},
        {"fd12::1", false}, {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false}, {"fe80::1", false},
        {"febf::1", false}, {"fec0::1", false}, {"feff::1", false}, {"ff02::1", false},
        // Not an address.
        {"", false}, {"8.8.8", false}, {"fe80::1%eth0", false}, {"books.google.com", false},
        {"[2606:4700::1]", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_public_address(c.address), c.reachable) << c.address;
}

// Gives each test a fresh HTTPS server plus the settings that let fetch_cover_image reach it under
// the real host names. Tests steer the /cover.jpg answer through status, content_type and body, or
// add further routes to fake.
class CoverServer : public ::testing::Test {
protected:
    void SetUp() override {
        services.cover_hosts = {{"books.google.com", "covers.openlibrary.org"}, {".googleusercontent.com"}};
        // The certificate is self-signed, so the client accepts it only if the very same file is
        // given as a trusted one.
        services.trusted_certificates = certificate.certificate.string();
        services.cover_allowed_addresses = {"127.0.0.1"};
        for (const auto& name : kNames)
            services.resolve.push_back(name + ":" + std::to_string(fake.port()) + ":127.0.0.1");
        // The handler reads the members when a request arrives, so assigning them between two
        // fetches changes the next answer.
        fake.server().Get("/cover.jpg", [this](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            // Assigning the body directly leaves the media type unset by the handler, which is how
            // a test asks for an answer without one.
            if (content_type.empty()) r.body = body;
            else r.set_content(body, content_type.c_str());
        });
    }

    // The port has to be in the address, as the server doesn't listen on 443 and the resolve
    // entries name this same port.
    std::string url(const std::string& host, const std::string& path = "/cover.jpg") const {
        return "https://" + host + ":" + std::to_string(fake.port()) + path;
    }

    // Passes services as it stands at the time of the call, so a test can change the settings
    // first and then fetch.
    Result<std::string> fetch(const std::string& address, std::chrono::milliseconds timeout = 3000ms) {
        return fetch_cover_image(address, services, timeout);
    }

    // The order of these three members matters. The certificate files are written into folder, and
    // fake loads them in its constructor; on destruction the server stops before the folder goes.
    test::TempFolder folder;
    test::TestCertificate certificate = test::make_test_certificate(folder.path(), kNames);
    test::FakeService fake{certificate};
    OnlineServices services;
    int status = 200;
    std::string content_type = "image/png";
    std::string body = "PNG!";
};

// Covers the clean-up of both ends: spaces around the address and capitals in scheme or host do no
// harm, and the media type comes out in lower case without its parameters, so "image/JPEG; q=1"
// yields image/jpeg.
TEST_F(CoverServer, ImageBecomesADataUrl) {
    auto plain = fetch(" " + url("BOOKS.Google.com") + " ");
    ASSERT_TRUE(plain) << plain.error();
    // The four bytes "PNG!" become UE5H for "PNG" and IQ== for the lone "!". They are no real
    // picture, so the type is taken from the header and not from the content.
    EXPECT_EQ(*plain, "data:image/png;base64,UE5HIQ==");
    content_type = "image/JPEG; q=1";
    // value_or turns a failed fetch into a plain mismatch against "-" instead of reading a value
    // that isn't there.
    EXPECT_EQ(fetch("HTTPS://a.b.googleusercontent.com:" + std::to_string(fake.port()) + "/cover.jpg").value_or("-"),
              "data:image/jpeg;base64,UE5HIQ==");
    // An empty body is still a success and gives a data URL that ends right after the comma.
    body = "";
    content_type = "image/webp";
    EXPECT_EQ(fetch(url("covers.openlibrary.org")).value_or("-"), "data:image/webp;base64,");
    for (const auto& r : fake.requests()) {
        EXPECT_EQ(r.user_agent, "<none>");
        EXPECT_FALSE(r.accept_encoding);
    }
}

TEST_F(CoverServer, StatusAndMediaType) {
    // An empty sentence means the fetch must succeed. The 404 and 500 rows carry a valid image
    // type, so only the status can refuse them; 204 passes, so success isn't limited to 200. SVG
    // is refused although it is an image type, and so is image/jpg, since the registered name is
    // image/jpeg.
    const std::tuple<int, std::string, std::string> cases[] = {
        {404, "image/png", kBadStatus},  {500, "image/png", kBadStatus},   {200, "", kNotImage},
        {200, "text/html", kNotImage},  {200, "image/svg+xml", kNotImage}, {200, "image/jpg", kNotImage},
        {204, "image/gif", ""},
    };
    for (const auto& [s, type, sentence] : cases) {
        status = s;
        content_type = type;
        auto r = fetch(url("books.google.com"));
        if (sentence.empty()) EXPECT_TRUE(r) << s << type;
        else EXPECT_EQ(r.error(), sentence) << s << type;
    }
}

TEST_F(CoverServer, TwoMebibytesAtMost) {
    // Exactly the limit must still pass; one byte more, added below, must not.
    body.assign(kCoverSizeLimit, 'x');
    auto exact = fetch(url("books.google.com"));
    ASSERT_TRUE(exact);
    // Base64 writes four characters for each started group of three bytes. For 4 bytes that is 4 *
    // ((4 + 2) / 3) = 8, the length of "UE5HIQ==".
    EXPECT_EQ(exact->size(), std::string("data:image/png;base64,").size() + 4 * ((kCoverSizeLimit + 2) / 3));
    body.push_back('x');
    EXPECT_EQ(fetch(url("books.google.com")).error(), kTooLarge);
    // The body is still one byte too long, but the answer is kNotImage: the media type is judged
    // before the size.
    content_type = "text/plain";
    EXPECT_EQ(fetch(url("books.google.com")).error(), kNotImage);

    // Without a declared length the bytes are counted.
    std::atomic<std::size_t> sent{0};
    fake.server().Get("/chunked.png", [&](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("image/png", [&](std::size_t offset, httplib::DataSink& sink) {
            // One byte over the limit, so the client has to count through to the last byte before
            // it can refuse.
            const std::size_t total = kCoverSizeLimit + 1;
            // offset is the number of bytes already sent. At the total, done() writes the closing
            // chunk; without it the response would not end properly.
            if (offset >= total) {
                sink.done();
                return true;
            }
            const std::string chunk(std::min<std::size_t>(65536, total - offset), 'y');
            sent += chunk.size();
            // write returns false once the client has hung up, and returning that ends the
            // provider.
            return sink.write(chunk.data(), chunk.size());
        });
    });
    EXPECT_EQ(fetch(url("books.google.com", "/chunked.png")).error(), kTooLarge);
}

TEST_F(CoverServer, DeclaredOversizeEndsBeforeTheBody) {
    // The body would take ten seconds to arrive; the declared length alone ends the fetch.
    fake.server().Get("/slow-large.png", [](const httplib::Request&, httplib::Response& r) {
        // Passing a length makes the server declare it up front, unlike the chunked route. The
        // body itself then trickles out at one byte per 100 ms.
        r.set_content_provider(kCoverSizeLimit + 1, "image/png", [](std::size_t, std::size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(100ms);
            return sink.write("x", 1);
        });
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(url("books.google.com", "/slow-large.png"), 5000ms).error(), kTooLarge);
    // The fetch was given 5000 ms, so ending within one second can't be the work of the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
}

// /hop/n points to /hop/n-1, and /hop/0 points to the image on another trusted host. Starting at
// /hop/9 takes nine redirects down to /hop/0 and a tenth to the image; /hop/10 needs eleven and
// fails.
TEST_F(CoverServer, TenRedirectsFollowedNotEleven) {
    fake.server().Get(R"(/hop/(\d+))", [this](const httplib::Request& q, httplib::Response& r) {
        const int n = std::stoi(q.matches[1]);
        r.status = 302;
        r.set_header("Location", n == 0 ? url("covers.openlibrary.org") : url("books.google.com", "/hop/" + std::to_string(n - 1)));
    });
    EXPECT_TRUE(fetch(url("books.google.com", "/hop/9")));
    EXPECT_EQ(fetch(url("books.google.com", "/hop/10")).error(), kUnreachable);
}

// The first address is always a trusted one; only the Location it answers with leads astray. Both
// forbidden servers would deliver a valid image, so a followed redirect would show up as a
// success.
TEST_F(CoverServer, RedirectsIntoPrivateAddressesOrPlainHttpAreRefused) {
    test::FakeService inner(certificate, "127.0.0.2");
    test::FakeService plain;
    inner.server().Get("/cover.jpg", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "image/png"); });
    plain.server().Get("/cover.jpg", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "image/png"); });
    services.resolve.push_back("inner.example:" + std::to_string(inner.port()) + ":127.0.0.2");
    std::string target;
    // target is captured by reference and read on each request, so the loop can reuse this one
    // route.
    fake.server().Get("/jump", [&](const httplib::Request&, httplib::Response& r) {
        r.status = 301;
        r.set_header("Location", target);
    });
    for (std::string t : {inner.base() + "/cover.jpg", "https://inner.example:" + std::to_string(inner.port()) + "/cover.jpg",
                          plain.base() + "/cover.jpg"}) {
        target = t;
        EXPECT_EQ(fetch(url("books.google.com", "/jump")).error(), kUnreachable) << t;
    }
    // The error alone could also follow from an answer that was fetched and then dropped. The
    // empty lists show that no request got through.
    EXPECT_TRUE(inner.requests().empty());
    EXPECT_TRUE(plain.requests().empty());

    // The loopback host itself is reached only because the installation allows it.
    services.cover_allowed_addresses.clear();
    // The redirects above were already recorded on this server, so the count is compared instead
    // of expecting an empty list.
    const auto before = fake.requests().size();
    EXPECT_EQ(fetch(url("books.google.com")).error(), kUnreachable);
    EXPECT_EQ(fake.requests().size(), before);
}

// Without the extra trusted file the self-signed certificate fails verification. The handshake
// comes before any HTTP, so the server has no request on record.
TEST_F(CoverServer, CertificatesAreChecked) {
    services.trusted_certificates.clear();
    EXPECT_EQ(fetch(url("books.google.com")).error(), kUnreachable);
    EXPECT_TRUE(fake.requests().empty());
}

// Tells apart two ways to run out of time: no answer at all gives kUnreachable, while a body that
// has begun but doesn't finish gives kUnreadable.
TEST_F(CoverServer, StallsEndWithinBothWindows) {
    fake.server().Get("/stall.png", [](const httplib::Request&, httplib::Response& r) {
        std::this_thread::sleep_for(2500ms);
        r.set_content("x", "image/png");
    });
    fake.server().Get("/drip.png", [](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("image/png", [](std::size_t offset, httplib::DataSink& sink) {
            // Thirty bytes at 100 ms each take about 3000 ms. Data keeps arriving at short
            // intervals, so a limit on idle time alone would not stop it; the total has to be
            // limited too.
            if (offset >= 30) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(100ms);
            return sink.write("x", 1);
        });
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(url("books.google.com", "/stall.png"), 700ms).error(), kUnreachable);
    // Below the handler's 2500 ms sleep, which proves that the client gave up by itself and didn't
    // wait for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2400ms);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(url("books.google.com", "/drip.png"), 700ms).error(), kUnreadable);
    // Below the 3000 ms the whole body would need, so the transfer was cut off midway.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2900ms);
}

}  // namespace
}  // namespace sorvek
