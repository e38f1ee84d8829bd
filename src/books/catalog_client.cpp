/*
 * Sends GET requests through libcurl. build_catalog_http_client sets the options that hold for the
 * client's whole life, and get adds the URL, the callbacks and a fresh deadline for each request.
 * Copies of a client share one handle, which libcurl does not allow two threads to use at the same
 * time.
 */
#include "books/catalog_client.h"

#include <curl/curl.h>

#include "books/http_deadline.h"

namespace sorvek {

// Owns both libcurl objects. CURLOPT_RESOLVE does not copy its list, so the list must outlive the
// easy handle and is freed after it. Freeing a null list does nothing.
struct CatalogClient::Handle {
    CURL* curl = nullptr;
    curl_slist* resolve = nullptr;
    ~Handle() {
        if (curl) curl_easy_cleanup(curl);
        curl_slist_free_all(resolve);
    }
};

namespace {

// The state of one request, reached by both callbacks through their user pointer.
struct Transfer {
    HttpDeadline* deadline;
    std::string body;
};

// libcurl calls this once per header line. The line ending the head is passed on to the deadline.
// Returning anything but `n` would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t n = size * count;
    if (is_end_of_head(std::string_view(data, n))) static_cast<Transfer*>(user)->deadline->head_received();
    return n;
}

// The body arrives in pieces without a closing zero, so each is appended by length.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t n = size * count;
    static_cast<Transfer*>(user)->body.append(data, n);
    return n;
}

}  // namespace

std::string form_encode(const QueryParameters& query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    auto encode = [&out](std::string_view text) {
        // The bytes must be unsigned, or those above 127 would give a negative index into kHex. "a
        // b&ç" in UTF-8 becomes "a+b%26%C3%A7".
        for (unsigned char c : text) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
                c == '.' || c == '_') {
                out += char(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    };
    for (std::size_t i = 0; i < query.size(); ++i) {
        if (i) out += '&';
        encode(query[i].first);
        out += '=';
        encode(query[i].second);
    }
    return out;
}

Result<CatalogClient> build_catalog_http_client(std::chrono::milliseconds timeout, const OnlineServices& services) {
    constexpr const char* kUnbuildable = "ISBN bağlantısı hazırlanamadı.";
    auto handle = std::make_shared<CatalogClient::Handle>();
    handle->curl = curl_easy_init();
    if (!handle->curl) return fail(kUnbuildable);
    CURL* c = handle->curl;
    for (const auto& entry : services.resolve) handle->resolve = curl_slist_append(handle->resolve, entry.c_str());
    // The chain stops at the first refused option and the build fails; Handle's destructor then
    // releases what was created. libcurl copies string options, so the temporary user agent is
    // fine.
    bool ok = curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(kCatalogUserAgent).c_str()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_VERBOSE, 0L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    if (ok && !services.trusted_certificates.empty())
        ok = curl_easy_setopt(c, CURLOPT_CAINFO, services.trusted_certificates.c_str()) == CURLE_OK;
    if (ok && handle->resolve) ok = curl_easy_setopt(c, CURLOPT_RESOLVE, handle->resolve) == CURLE_OK;
    if (!ok) return fail(kUnbuildable);
    CatalogClient client;
    client.handle_ = std::move(handle);
    client.timeout_ = timeout;
    return client;
}

std::optional<HttpAnswer> CatalogClient::get(std::string_view base, std::string_view path,
                                             const QueryParameters& query) {
    CURL* c = handle_->curl;
    std::string url = std::string(base) + std::string(path);
    if (!query.empty()) url += "?" + form_encode(query);
    HttpDeadline deadline(timeout_);
    // The handle keeps pointers to these locals after get returns, so every request must set the
    // callback data again before performing.
    Transfer transfer{&deadline, {}};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    deadline.attach(c);
    deadline.start();
    const CURLcode code = curl_easy_perform(c);
    // Only a failed transfer gives nothing; a 404 is a complete answer and reaches the caller with
    // its status.
    if (code != CURLE_OK) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return HttpAnswer{status, std::move(transfer.body)};
}

}  // namespace sorvek
