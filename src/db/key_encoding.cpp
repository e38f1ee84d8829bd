/*
 * Converts between bytes and text: base64, hexadecimal, UTF-8 and UTF-16 little-endian. OpenSSL
 * does the base64 work and ICU the Unicode work, while the code here sizes the buffers and rejects
 * input that is not well formed. The two UTF-16 functions are a pair: the device key is stored
 * through one and read back through the other.
 */
#include "db/key_encoding.h"

#include <openssl/evp.h>
#include <unicode/ustring.h>


namespace sorvek {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    // Four characters for every three bytes begun: 5 bytes give 4 * ((5 + 2) / 3) = 8.
    // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::optional<SecretBytes> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return SecretBytes();
    SecretBytes bytes(text.size() / 4 * 3);
    const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes, so they are cut off here: "TWE=" decodes to 3
    // bytes, has 1 padding character and keeps 2.
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    // Catches the decoder's error value of -1 and keeps the subtraction below from going under
    // zero.
    if (decoded < static_cast<int>(padding)) return std::nullopt;
    bytes.truncate(static_cast<std::size_t>(decoded) - padding);
    // OpenSSL's decoder tolerates white space, misplaced padding and stray bits; the canonical
    // form is the one that encodes back to the same text.
    if (base64_encode({bytes.data(), bytes.size()}) != text) return std::nullopt;
    return bytes;
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // The high half comes first: 0x3a becomes "3a".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

bool is_valid_utf8(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Only measures, with no output buffer. Valid text therefore ends in the overflow status, or
    // in the not-terminated warning when it is empty, and both count as valid; malformed text
    // gives another error.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(status);
}

std::optional<SecretBytes> utf8_to_utf16le(std::string_view text) {
    // One code unit per input byte is enough: a four-byte UTF-8 character needs only two units.
    SecretBytes units(text.size() * sizeof(UChar));
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(text.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    SecretBytes bytes(static_cast<std::size_t>(length) * 2);
    const auto* code_units = reinterpret_cast<const UChar*>(units.data());
    for (int32_t i = 0; i < length; ++i) {
        // The bytes are split by hand, so the result is little-endian on every host: U+0131
        // becomes 0x31, 0x01.
        bytes.data()[2 * i] = static_cast<std::uint8_t>(code_units[i] & 0xff);
        bytes.data()[2 * i + 1] = static_cast<std::uint8_t>(code_units[i] >> 8);
    }
    return bytes;
}

std::optional<KeyText> utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const std::size_t count = bytes.size() / 2;
    SecretBytes units(count * sizeof(UChar));
    auto* code_units = reinterpret_cast<UChar*>(units.data());
    // Joins each pair with the low byte first, whatever the host's byte order: 0x31, 0x01 gives
    // 0x0131.
    for (std::size_t i = 0; i < count; ++i)
        code_units[i] = static_cast<UChar>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    SecretBytes utf8(count * 3);  // at most three bytes per UTF-16 code unit
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(reinterpret_cast<char*>(utf8.data()), static_cast<int32_t>(utf8.size()), &length, code_units,
                static_cast<int32_t>(count), &status);
    // A surrogate without its partner ends here, as it has no UTF-8 form.
    if (U_FAILURE(status)) return std::nullopt;
    // Only the length that was written is taken, since the buffer is sized for the worst case.
    return KeyText(std::string(reinterpret_cast<const char*>(utf8.data()), static_cast<std::size_t>(length)));
}

}  // namespace sorvek
