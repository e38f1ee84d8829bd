/*
 * Overwrites secret bytes before the vector lets go of them; shrinking and clearing keep the
 * allocation, so the wipe has to come first, while the size still covers those bytes.
 */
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

}  // namespace sorvek
