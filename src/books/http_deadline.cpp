/*
 * Ties the two-window deadline to libcurl, whose progress callback reads deadline_ through the
 * pointer given in attach, so the object must outlive the transfer.
 */
#include "books/http_deadline.h"

namespace sorvek {

namespace {
int check_deadline(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<HttpDeadline*>(user)->passed() ? 1 : 0;
}
}  // namespace

void HttpDeadline::start() { deadline_ = std::chrono::steady_clock::now() + window_; }

void HttpDeadline::head_received() { deadline_ = std::chrono::steady_clock::now() + window_; }

void HttpDeadline::attach(CURL* curl) {
    // libcurl calls the progress function only while NOPROGRESS is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_deadline);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(2 * window_.count()));
}

}  // namespace sorvek
