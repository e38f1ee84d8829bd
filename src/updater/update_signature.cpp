/*
 * Checks an Ed25519 signature over content held in memory, using OpenSSL. Key and signature are
 * decoded from Base64 and measured before OpenSSL sees them, and each failure gives the same
 * sentence.
 */
#include "updater/update_signature.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <openssl/evp.h>

namespace sorvek {

namespace {
constexpr const char* kBadSignature = "Güncelleme paketinin imzası doğrulanamadı.";

// Strict standard Base64 with padding; nothing else is accepted.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    // EVP_DecodeBlock writes three bytes for every four characters and counts the padding as zero
    // bytes, so its result can be longer than the real data.
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // A 64-byte signature is 88 characters ending in "==": 66 bytes are decoded and 2 taken off. A
    // 32-byte key is 44 characters with one '=': 33 less 1.
    std::size_t padding = (text.back() == '=') + (text.size() > 1 && text[text.size() - 2] == '=');
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}
}  // namespace

Status verify_update_signature(std::string_view public_key_base64, std::string_view signature_base64,
                               std::string_view content) {
    auto key_bytes = decode_base64(public_key_base64);
    auto signature = decode_base64(signature_base64);
    if (!key_bytes || key_bytes->size() != 32 || !signature || signature->size() != 64) return fail(kBadSignature);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key_bytes->data(), key_bytes->size()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // separate digest for it.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return fail(kBadSignature);
    int verdict = EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                                   reinterpret_cast<const unsigned char*>(content.data()), content.size());
    // A wrong signature gives 0 and other errors may give a negative value, so the test has to be
    // for exactly 1.
    if (verdict != 1) return fail(kBadSignature);
    return {};
}

}  // namespace sorvek
