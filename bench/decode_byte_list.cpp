// Decoding the largest byte list the page sends (a 100,000,000-byte PDF as a JSON array):
// reports the time and the peak memory the decoding adds on top of the message text itself.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/command_args.h"

namespace {
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}  // namespace

int main() {
    constexpr std::size_t kBytes = 100'000'000;
    std::string text = R"({"service":"cmd","name":"save_loan_history_pdf","args":{"startDate":"2026-01-01","endDate":"2026-12-31","pdfBytes":[)";
    text.reserve(text.size() + kBytes * 4 + 8);
    for (std::size_t i = 0; i < kBytes; ++i) {
        if (i) text += ',';
        text += std::to_string((i * 37) % 256);
    }
    text += "]}}";
    const long before = peak_rss_kib();

    const auto start = std::chrono::steady_clock::now();
    auto message = sorvek::parse_bridge_message(text);
    sorvek::ArgReader reader(message->name, message->args);
    auto bytes = reader.bytes("pdfBytes");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const long after = peak_rss_kib();
    std::printf("decode_byte_list: %zu bytes from %.1f MB of JSON in %.3f s; peak RSS %.1f MB "
                "(text %.1f MB, decoding added %.1f MB = %.2fx the bytes)\n",
                bytes ? bytes->size() : 0, text.size() / 1e6, seconds, after / 1024.0, before / 1024.0,
                (after - before) / 1024.0, (after - before) * 1024.0 / kBytes);
    return bytes && bytes->size() == kBytes ? 0 : 1;
}
