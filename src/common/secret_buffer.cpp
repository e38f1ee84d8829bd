#include "common/secret_buffer.h"

#include <openssl/crypto.h>

namespace sorvek {

void wipe_bytes(void* data, std::size_t size) {
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void SecretBytes::truncate(std::size_t size) {
    if (size >= bytes_.size()) return;
    wipe_bytes(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
}

void SecretBytes::clear() {
    wipe_bytes(bytes_.data(), bytes_.size());
    bytes_.clear();
}

SecretText::SecretText(std::string_view text) {
    // Reserve past the short-string buffer so the characters always live on the heap, where
    // clear() reaches them, and are never copied by a growth.
    text_.reserve(text.size() < 32 ? 32 : text.size());
    text_.assign(text);
}

void SecretText::clear() {
    // Wipe the whole capacity: a short text may sit in the string object itself.
    wipe_bytes(text_.data(), text_.capacity());
    text_.clear();
}

}  // namespace sorvek
