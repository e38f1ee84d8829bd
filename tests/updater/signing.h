// Test signing keys for the updater, made fresh by OpenSSL.
#pragma once

#include <string>

namespace sorvek::testing {

struct SigningKey {
    std::string public_base64;
    std::string private_der;  // opaque: only sign() reads it
};

SigningKey make_signing_key();
std::string sign(const SigningKey& key, const std::string& content);  // Base64 of the signature
std::string base64(const std::string& bytes);

}  // namespace sorvek::testing
