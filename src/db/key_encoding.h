// The text forms of key material: standard Base64, lower-case hexadecimal, UTF-8 checks and the
// UTF-16 little-endian form the credential store holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/secret_buffer.h"
#include "db/key_text.h"

namespace sorvek {

// Standard alphabet, padded with "=".
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Only the canonical form decodes: standard alphabet, padding present, no stray bits, nothing else.
std::optional<SecretBytes> base64_decode(std::string_view text);

std::string lower_hex(std::span<const std::uint8_t> bytes);

bool is_valid_utf8(std::string_view text);

// UTF-8 text → UTF-16 code units, little-endian, no terminator; none when the text is not UTF-8.
std::optional<SecretBytes> utf8_to_utf16le(std::string_view text);

// UTF-16 little-endian bytes → UTF-8; none for an odd length or an unpaired surrogate.
std::optional<KeyText> utf16le_to_utf8(std::span<const std::uint8_t> bytes);

}  // namespace sorvek
