// SHA-256 of a text as 64 lower-case hexadecimal digits: the fingerprints and tokens that prove a
// preview or a review is still what the user saw.
#pragma once

#include <string>
#include <string_view>

namespace sorvek {

// Empty only when the digest itself cannot be computed.
std::string sha256_hex(std::string_view text);

}  // namespace sorvek
