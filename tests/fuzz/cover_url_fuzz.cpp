// The cover address parser and the judgements made on its parts before a cover is fetched: the
// address written back from its parts reads back to itself and holds no blank or control byte, the
// host judged is the host handed on, and the media type and HTTPS rules are stable.
#include "books/book_metadata.h"
#include "books/cover_fetch.h"
#include "books/cover_url.h"
#include "support/fuzz_file.h"

namespace {

using namespace sorvek;

bool plain_visible(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = sorvek::fuzz::as_text(data, size);
    if (auto url = parse_absolute_url(text)) {
        FUZZ_CHECK(!url->scheme.empty());
        if (url->special) {
            FUZZ_CHECK(!url->host.empty());
            FUZZ_CHECK(url->path.starts_with("/"));
            const std::string written = serialize_url(*url);
            FUZZ_CHECK(plain_visible(written));
            auto again = parse_absolute_url(written);
            FUZZ_CHECK(again);
            FUZZ_CHECK(again->host == url->host && again->host_is_ip == url->host_is_ip);
            FUZZ_CHECK(serialize_url(*again) == written);
            if (!url->host_is_ip) {
                // A domain never carries what would end the authority or start another part.
                FUZZ_CHECK(url->host.find_first_of("/\\?#@:[]% ") == std::string::npos);
                static const CoverHostAllowList allow{{"covers.openlibrary.org"}, {".googleusercontent.com"}};
                (void)is_trusted_cover_host(url->host, allow);
            } else if (url->host.starts_with("[")) {
                FUZZ_CHECK(url->host.ends_with("]"));
                (void)is_public_address(std::string_view(url->host).substr(1, url->host.size() - 2));
            } else {
                (void)is_public_address(url->host);
            }
        }
    }
    (void)is_public_address(text);
    const std::string media = normalize_media_type(text);
    FUZZ_CHECK(normalize_media_type(media) == media);
    const std::string https = force_https_url(text);
    FUZZ_CHECK(https.empty() || https.starts_with("https://"));
    FUZZ_CHECK(force_https_url(https) == https);
    return 0;
}
