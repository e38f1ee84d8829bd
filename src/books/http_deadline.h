// Time limits of one libcurl transfer in two windows: the answer's head must arrive within the
// first, and the body must be complete within the second, counted from the end of the head. A
// server that drips its answer a byte at a time therefore cannot hold the command thread longer.
#pragma once

#include <chrono>
#include <string_view>

#include <curl/curl.h>

namespace sorvek {

class HttpDeadline {
public:
    explicit HttpDeadline(std::chrono::milliseconds window) : window_(window) {}

    // Starts the head window; call right before curl_easy_perform.
    void start();
    // The head is complete: the body window starts now.
    void head_received();
    bool passed() const { return std::chrono::steady_clock::now() >= deadline_; }

    // Installs the progress callback that ends the transfer when the current window has passed,
    // and an overall limit of both windows as a backstop.
    void attach(CURL* curl);

private:
    std::chrono::milliseconds window_;
    std::chrono::steady_clock::time_point deadline_{};
};

// True for the empty line that ends a head in libcurl's header callback.
inline bool is_end_of_head(std::string_view line) { return line == "\r\n" || line == "\n"; }

}  // namespace sorvek
