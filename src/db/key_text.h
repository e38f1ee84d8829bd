// KeyText: a database key held in memory only as long as it is needed, its bytes overwritten when
// it goes, so that a key does not linger in freed memory.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <openssl/crypto.h>

namespace sorvek {

// Overwrites the whole buffer of `text` (its spare capacity too) and empties it.
inline void wipe_string(std::string& text) {
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

class KeyText {
public:
    KeyText() = default;
    explicit KeyText(std::string&& text) : text_(std::move(text)) { wipe_string(text); }
    KeyText(KeyText&& other) noexcept : text_(std::move(other.text_)) { wipe_string(other.text_); }
    KeyText& operator=(KeyText&& other) noexcept {
        if (this != &other) {
            wipe_string(text_);
            text_ = std::move(other.text_);
            wipe_string(other.text_);
        }
        return *this;
    }
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;
    ~KeyText() { wipe_string(text_); }

    std::string_view view() const { return text_; }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

}  // namespace sorvek
