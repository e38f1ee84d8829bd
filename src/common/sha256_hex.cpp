/*
 * Hashes the text with OpenSSL's one-shot digest call and writes each byte as two hex digits, high
 * half first, so 0xAF becomes "af".
 */
#include "common/sha256_hex.h"

#include <openssl/evp.h>

#include <array>

namespace sorvek {

std::string sha256_hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

}  // namespace sorvek
