/*
 * Fetches a URL into memory with libcurl and gives the caller's sentence for whatever goes wrong.
 * The transfer hands its data piece by piece to collect, which fills a Sink and stops at the size
 * cap; the body is handed out once both the transfer and the status code have passed.
 */
#include "updater/http_fetch.h"

#include <memory>

#include <curl/curl.h>

#include "common/app_version.h"

namespace sorvek {

namespace {
struct Sink {
    std::string body;
    std::size_t cap;
    bool overflow = false;
};

// libcurl calls this for each received piece; returning a count other than the one delivered makes
// it abort with a write error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the body never exceeds the cap: with a cap of 100 and 90 bytes
    // held, a piece of 10 fits and one of 11 ends the transfer.
    if (sink->body.size() + n > sink->cap) {
        sink->overflow = true;
        return 0;  // ends the transfer
    }
    sink->body.append(data, n);
    return n;
}
}  // namespace

Result<std::string> http_get(const std::string& url, const FetchLimits& limits, const std::string& failure) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return fail(failure);
    Sink sink{{}, limits.max_bytes};
    const std::string agent = std::string("Sorvek Zozeduduv/") + kAppVersion;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, limits.total_seconds);
    // Less than 1 byte per second for 60 seconds ends the transfer, even where total_seconds is 0.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (curl_easy_perform(c) != CURLE_OK || sink.overflow) return fail(failure);
    // libcurl reports success for an answer such as 404 too, so the status needs its own check.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return fail(failure);
    return std::move(sink.body);
}

}  // namespace sorvek
