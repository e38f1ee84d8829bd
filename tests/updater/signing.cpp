/*
 * Makes Ed25519 key pairs and detached signatures in the text form the updater takes. The private
 * key travels as DER inside SigningKey, and sign() turns it back into an OpenSSL key for each
 * call, so callers hold no OpenSSL objects.
 */
#include "signing.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace sorvek::testing {

namespace {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key load(const SigningKey& key) {
    // d2i_AutoPrivateKey moves the pointer it is given, so it gets a local copy.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key.private_der.data());
    return Key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(key.private_der.size())), EVP_PKEY_free);
}
}  // namespace

std::string base64(const std::string& bytes) {
    // Room for each started group of three bytes plus the NUL that EVP_EncodeBlock writes. A
    // 64-byte signature needs 4 * 22 + 1 = 89, and the resize below cuts it to 88.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

SigningKey make_signing_key() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    if (!key) throw std::runtime_error("keygen");
    std::string raw(32, '\0');
    std::size_t len = raw.size();
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &len);
    // A null pointer makes i2d_PrivateKey allocate the buffer, which must be released with
    // OPENSSL_free once its bytes are copied.
    unsigned char* der = nullptr;
    int der_len = i2d_PrivateKey(key.get(), &der);
    SigningKey out{base64(raw), std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(der_len))};
    OPENSSL_free(der);
    return out;
}

std::string sign(const SigningKey& key, const std::string& content) {
    Key pkey = load(key);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t len = signature.size();
    // Ed25519 does its own hashing, so the digest argument stays null and the content is signed in
    // one call instead of by updates.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &len,
                       reinterpret_cast<const unsigned char*>(content.data()), content.size()) != 1)
        throw std::runtime_error("sign");
    return base64(signature);
}

}  // namespace sorvek::testing
