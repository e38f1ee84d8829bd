/*
 * Turns PDF bytes held in memory into one UTF-8 string through poppler, or into an error text. The
 * public function checks the size and hands a loading step to `extract`, which takes the lock,
 * points the message collector at a local string and lets `document_text` read the pages. Loading
 * happens inside `extract` so that messages raised while opening are collected too.
 */
#include "import/pdf_text.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>

namespace sorvek::import {

namespace {

// poppler reports problems through one process-wide callback; while we extract, it collects
// them here so the caller can quote them.
std::mutex poppler_mutex;
std::string* poppler_messages = nullptr;

void collect_message(const std::string& message, void*) {
    if (poppler_messages == nullptr) return;
    // Tested before appending, so one long message can still take the text past 4096 bytes.
    if (poppler_messages->size() > 4096) return;  // the first few say enough
    if (poppler_messages->ends_with(message)) return;  // poppler repeats itself while retrying
    if (!poppler_messages->empty()) *poppler_messages += "; ";
    *poppler_messages += message;
}

std::string describe(const std::string& messages, const char* fallback) {
    return messages.empty() ? std::string(fallback) : messages;
}

std::expected<std::string, std::string> document_text(poppler::document* loaded, const std::string& messages) {
    std::unique_ptr<poppler::document> document(loaded);
    if (!document) return std::unexpected(describe(messages, "belge açılamadı"));
    if (document->is_locked()) return std::unexpected(std::string("belge parola korumalı"));
    std::string text;
    const int pages = document->pages();
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        // A page poppler cannot create is left out, and the other pages still count as a success.
        if (!page) continue;
        const poppler::byte_array utf8 =
            page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        // Leading pages without text add no blank line.
        if (!text.empty()) text += '\n';
        text.append(utf8.begin(), utf8.end());
    }
    return text;
}

template <class Load>
std::expected<std::string, std::string> extract(Load&& load) {
    std::lock_guard lock(poppler_mutex);
    std::string messages;
    poppler_messages = &messages;
    poppler::set_debug_error_function(collect_message, nullptr);
    auto result = document_text(load(), messages);
    // Reset while the lock is held, because `messages` dies when this function returns.
    poppler_messages = nullptr;
    return result;
}

}  // namespace

std::expected<std::string, std::string> extract_pdf_text_from_bytes(std::string_view bytes) {
    // poppler takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("belge çok büyük"));
    return extract([&] { return poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())); });
}

}  // namespace sorvek::import
