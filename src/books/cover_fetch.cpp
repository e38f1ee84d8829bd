/*
 * Downloads a cover image over HTTPS and answers it as a data URL, or fails with one fixed
 * sentence. fetch_cover_image judges the address, then hands libcurl a set of callbacks that share
 * one Transfer on its stack. During the transfer open_socket and before_request judge the network
 * address, on_header judges the final response head, and on_body collects the bytes up to the size
 * limit. Afterwards the reasons noted in the Transfer are read before libcurl's own code, because
 * a callback that stops the transfer also makes libcurl report an error.
 */
#include "books/cover_fetch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <curl/curl.h>
#include <openssl/evp.h>

#include "books/book_text.h"
#include "books/cover_url.h"
#include "books/http_deadline.h"
#include "books/public_address.h"

namespace sorvek {

namespace {

constexpr const char* kInvalid = "Kapak adresi geçersiz.";
constexpr const char* kNotHttps = "Kapak yalnız güvenli HTTPS adresinden yüklenebilir.";
constexpr const char* kUntrusted = "Kapak adresinin alan adına güvenilmiyor.";
constexpr const char* kUnbuildable = "Kapak bağlantısı hazırlanamadı.";
constexpr const char* kUnreachable = "Kapak görseline ulaşılamadı.";
constexpr const char* kBadStatus = "Kapak görseli indirilemedi.";
constexpr const char* kNotImage = "Kapak bağlantısı geçerli bir görsel döndürmedi.";
constexpr const char* kTooLarge = "Kapak görseli 2 MB güvenlik sınırını aşıyor.";
constexpr const char* kUnreadable = "Kapak görseli okunamadı.";

// Compares exactly, so the type must have gone through normalize_media_type first. Types outside
// these four, such as image/svg+xml, are refused.
bool accepted_media_type(std::string_view type) {
    return type == "image/png" || type == "image/jpeg" || type == "image/gif" || type == "image/webp";
}

// Changes only A to Z, so the result does not depend on the process locale and other bytes stay as
// they are.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string_view strip_http_space(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // The end also loses CR and LF, because libcurl passes header lines with their line ending.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// What the header callback learns of the answer now arriving.
struct Transfer {
    // These three pointers are borrowed and must stay valid until curl_easy_perform returns.
    CURL* curl = nullptr;
    const OnlineServices* services = nullptr;
    HttpDeadline* deadline = nullptr;
    // Of the current response:
    std::optional<std::string> content_type;  // the first Content-Type value
    // Kept as raw text; declared_length decides whether it is a usable number.
    std::optional<std::string> content_length;
    bool has_location = false;
    // Of the final answer:
    bool head_complete = false;
    // Filled by judge_head and reused as the type in the data URL.
    std::string media_type;
    const char* verdict = nullptr;  // the sentence that ended the transfer on purpose
    std::string body;
    bool oversized = false;
    bool refused_address = false;
};

// Clears only what belongs to a single response, so the headers of a redirect cannot be taken for
// those of the image: a 302 sent as text/html must not spoil the image/png that follows.
void start_response(Transfer& t) {
    t.content_type.reset();
    t.content_length.reset();
    t.has_location = false;
}

std::optional<std::uint64_t> declared_length(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string_view v = strip_http_space(*value);
    // Nineteen digits are at most 9999999999999999999, which fits in 64 unsigned bits, so stoull
    // cannot overflow. Anything else counts as no declared length, and on_body still enforces the
    // limit.
    if (v.empty() || v.size() > 19 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(std::string(v));
}

// Judges the final head: status, then media type, then declared length.
const char* judge_head(Transfer& t, long status) {
    if (status < 200 || status > 299) return kBadStatus;
    // A missing Content-Type gives an empty type, which the next test refuses.
    t.media_type = t.content_type ? normalize_media_type(*t.content_type) : std::string();
    if (!accepted_media_type(t.media_type)) return kNotImage;
    auto length = declared_length(t.content_length);
    if (length && *length > kCoverSizeLimit) return kTooLarge;
    // Reserved only after the limit test, so the declared length cannot ask for more memory than a
    // permitted image needs.
    if (length) t.body.reserve(*length);
    return nullptr;
}

// Called by libcurl once per header line. Returning a count other than `n` stops the transfer,
// which is how a refused head prevents its body from being downloaded.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    // A status line opens each new response, including those after an interim answer or a
    // redirect.
    if (line.starts_with("HTTP/")) {
        start_response(t);
        return n;
    }
    if (is_end_of_head(line)) {
        long status = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) return n;                   // an interim answer
        if (status >= 300 && status < 400 && t.has_location) return n;  // libcurl follows it
        // Reached only by the final head. A 3xx without a Location also comes here, and judge_head
        // refuses it for its status.
        t.head_complete = true;
        t.deadline->head_received();
        t.verdict = judge_head(t, status);
        return t.verdict ? 0 : n;
    }
    const auto colon = line.find(':');
    // A line without a colon is no header field and is passed over.
    if (colon == std::string_view::npos) return n;
    const std::string name = ascii_lower(line.substr(0, colon));
    const std::string_view value = strip_http_space(line.substr(colon + 1));
    if (name == "content-type" && !t.content_type) {
        const bool visible = std::all_of(value.begin(), value.end(), [](char c) {
            return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
        });
        // The first value wins. One with control or non-ASCII bytes is stored as empty rather than
        // left unset, so a later Content-Type cannot replace it and the head is refused.
        t.content_type = visible ? std::string(value) : std::string();
    } else if (name == "content-length" && !t.content_length) {
        t.content_length = std::string(value);
    } else if (name == "location") {
        t.has_location = true;
    }
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Tested before appending, so the body never exceeds the limit; exactly the limit is allowed.
    // This also covers answers that declare no length or a wrong one.
    if (t.body.size() + n > kCoverSizeLimit) {
        t.oversized = true;
        return 0;
    }
    t.body.append(data, n);
    return n;
}

// Gives an empty text for families other than IPv4 and IPv6, which may_connect then refuses.
std::string address_text(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

bool may_connect(const Transfer& t, const std::string& address) {
    if (address.empty()) return false;
    if (is_public_address(address)) return true;
    const auto& allowed = t.services->cover_allowed_addresses;
    // Allowed addresses are compared as text, so they must be written in the short form inet_ntop
    // produces: "::1" matches, "0:0:0:0:0:0:0:1" does not.
    return std::find(allowed.begin(), allowed.end(), address) != allowed.end();
}

// Every connection, first or redirected, goes only to a public address (or one the installation
// allows): a redirect cannot lead the fetch into the school's own network.
curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto& t = *static_cast<Transfer*>(user);
    if (!may_connect(t, address_text(&address->addr))) {
        t.refused_address = true;
        // A bad socket makes libcurl give up this address before a connection is attempted.
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

// The same judgement on the address the connection actually reached, reused ones included.
int before_request(void* user, char* primary_ip, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    // A missing address becomes an empty text and is refused.
    if (may_connect(t, primary_ip ? primary_ip : "")) return CURL_PREREQFUNC_OK;
    t.refused_address = true;
    return CURL_PREREQFUNC_ABORT;
}

// "data:{type};base64,{bytes in standard Base64}", written in one allocation.
std::string data_url(const std::string& media_type, const std::string& bytes) {
    const std::string head = "data:" + media_type + ";base64,";
    // Base64 turns each started group of three bytes into four characters: 5 bytes need 4 * ((5 +
    // 2) / 3) = 8. The extra byte holds the zero that EVP_EncodeBlock writes at the end, and the
    // resize below removes it.
    std::string out(head.size() + 4 * ((bytes.size() + 2) / 3) + 1, '\0');
    std::copy(head.begin(), head.end(), out.begin());
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + head.size()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(head.size() + std::size_t(n));
    return out;
}

// One deleter serves three kinds of libcurl object; the pointer type selects the matching release
// function.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

bool is_trusted_cover_host(std::string_view host, const CoverHostAllowList& allow_list) {
    // Only the host is lowered, so the entries of the list must already be in lower case.
    const std::string h = ascii_lower(host);
    for (const auto& exact : allow_list.exact)
        if (h == exact) return true;
    // Something must stand before the suffix, so a host equal to a suffix passes only if the exact
    // list names it.
    for (const auto& suffix : allow_list.suffixes)
        if (h.size() > suffix.size() && h.ends_with(suffix)) return true;
    return false;
}

std::string normalize_media_type(std::string_view content_type) {
    // Drops parameters and case: "Image/JPEG; q=1" becomes "image/jpeg". Without a semicolon the
    // whole text is used.
    return ascii_lower(trimmed(content_type.substr(0, content_type.find(';'))));
}

Result<std::string> fetch_cover_image(std::string_view address, const OnlineServices& services,
                                      std::chrono::milliseconds timeout) {
    // The checks run from form to scheme to host, so the sentence names the first rule broken, and
    // no connection exists yet.
    auto url = parse_absolute_url(trimmed(address));
    if (!url) return fail(kInvalid);
    if (url->scheme != "https") return fail(kNotHttps);
    if (url->host_is_ip || !is_trusted_cover_host(url->host, services.cover_hosts)) return fail(kUntrusted);

    // libcurl gets the address rebuilt from the parts judged above, and must see the same host.
    std::unique_ptr<CURLU, CurlDeleter> handed(curl_url());
    if (!handed) return fail(kUnbuildable);
    const std::string rebuilt = serialize_url(*url);
    if (curl_url_set(handed.get(), CURLUPART_URL, rebuilt.c_str(), 0) != CURLUE_OK) return fail(kInvalid);
    char* curl_host = nullptr;
    if (curl_url_get(handed.get(), CURLUPART_HOST, &curl_host, 0) != CURLUE_OK) return fail(kInvalid);
    // The comparison is stored first so that libcurl's string can be freed on both paths.
    const bool same_host = ascii_lower(curl_host) == url->host;
    curl_free(curl_host);
    if (!same_host) return fail(kUntrusted);

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return fail(kUnbuildable);
    // libcurl does not copy this list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, CurlDeleter> resolve;
    for (const auto& entry : services.resolve) resolve.reset(curl_slist_append(resolve.release(), entry.c_str()));
    HttpDeadline deadline(timeout);
    CURL* c = curl.get();
    // The callbacks receive the address of this object, so it must not move or end before
    // curl_easy_perform returns.
    Transfer transfer;
    transfer.curl = c;
    transfer.services = &services;
    transfer.deadline = &deadline;
    // The chain stops at the first option libcurl does not accept, for example one its build
    // lacks, and the fetch then fails instead of running without that rule.
    bool ok = curl_easy_setopt(c, CURLOPT_CURLU, handed.get()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              // The address judgement must see the image host itself, never a proxy in between.
              curl_easy_setopt(c, CURLOPT_PROXY, "") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_socket) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, before_request) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PREREQDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    // When set, this file replaces libcurl's default certificate bundle; peer and host name are
    // still verified.
    if (ok && !services.trusted_certificates.empty())
        ok = curl_easy_setopt(c, CURLOPT_CAINFO, services.trusted_certificates.c_str()) == CURLE_OK;
    if (ok && resolve) ok = curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get()) == CURLE_OK;
    if (!ok) return fail(kUnbuildable);
    deadline.attach(c);
    deadline.start();
    const CURLcode code = curl_easy_perform(c);
    // Read before `code`: a refused head also ends as a libcurl error, which would otherwise be
    // reported as an unreadable image.
    if (transfer.verdict) return fail(transfer.verdict);
    if (transfer.oversized) return fail(kTooLarge);
    // The head marks the border between the two sentences: a failure before it means the image was
    // not reached, one after it that the download broke off.
    if (code != CURLE_OK) return fail(transfer.head_complete ? kUnreadable : kUnreachable);
    if (!transfer.head_complete) return fail(kUnreachable);
    return data_url(transfer.media_type, transfer.body);
}

}  // namespace sorvek
