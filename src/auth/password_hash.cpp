/*
 * Hashes, checks and validates administrator passwords, and derives raw keys from them. A stored
 * value is routed by its prefix: one that starts like a PHC string goes to the Argon2 library, and
 * everything else is read as a hexadecimal SHA-256 digest. A new hash takes its salt from the
 * kernel, while key derivation uses the salt its caller passes. The functions share no state.
 */
#include "auth/password_hash.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <vector>

#include "common/unicode_text.h"

namespace sorvek {

namespace {

constexpr const char* kHashFailed = "Yönetici parolası güvenli biçimde oluşturulamadı.";
constexpr std::size_t kMinPasswordCharacters = 10;
constexpr std::string_view kPhcPrefix = "$argon2";

// Fills the buffer from the kernel's random source (getrandom blocks only until it is seeded).
bool fill_os_random(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    // getrandom may return fewer bytes than asked for, so the loop goes on from where it stopped;
    // an interrupting signal is only a reason to try again.
    while (done < out.size()) {
        const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The variant a PHC string names by its identifier.
std::optional<argon2_type> phc_variant(std::string_view phc) {
    // The closing $ belongs to the match: without it "$argon2i" would also accept every
    // "$argon2id" string.
    if (phc.starts_with("$argon2id$")) return Argon2_id;
    if (phc.starts_with("$argon2i$")) return Argon2_i;
    if (phc.starts_with("$argon2d$")) return Argon2_d;
    return std::nullopt;
}

PasswordVerification verify_phc(std::string_view password, std::string_view phc) {
    const auto variant = phc_variant(phc);
    // The library reads a NUL-terminated string: an inner NUL would hide the rest from the parse.
    if (!variant || phc.find('\0') != std::string_view::npos) return PasswordVerification::Mismatch;
    const std::string encoded(phc);
    // argon2_verify recomputes with the string's own parameters and compares in constant time.
    const int rc = argon2_verify(encoded.c_str(), password.data(), password.size(), *variant);
    return rc == ARGON2_OK ? PasswordVerification::Match : PasswordVerification::Mismatch;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts both letter cases; an odd length or a single foreign character rejects the whole text.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_value(text[i]);
        const int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // For example, "7f" gives 7 * 16 + 15 = 127.
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return out;
}

PasswordVerification verify_legacy(std::string_view password, std::string_view stored_hex) {
    const auto stored = decode_hex(stored_hex);
    // 64 hexadecimal digits decode to the 32 bytes of a SHA-256 digest; the size check also keeps
    // the 32-byte comparison below inside the vector.
    if (!stored || stored->size() != 32) return PasswordVerification::Mismatch;
    const std::string_view trimmed = trim_unicode_whitespace(password);
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_size = 0;
    if (EVP_Digest(trimmed.data(), trimmed.size(), digest.data(), &digest_size, EVP_sha256(), nullptr) != 1 ||
        digest_size != 32) {
        return PasswordVerification::Mismatch;
    }
    const bool equal = CRYPTO_memcmp(digest.data(), stored->data(), 32) == 0;
    OPENSSL_cleanse(digest.data(), digest.size());
    return equal ? PasswordVerification::LegacyMatch : PasswordVerification::Mismatch;
}

}  // namespace

Result<std::string> hash_admin_password(std::string_view password) {
    std::array<std::uint8_t, kArgon2SaltBytes> salt{};
    if (!fill_os_random(salt)) return fail(kHashFailed);
    // The library's length counts the terminating NUL, which the resize below cuts off so that it
    // does not become part of the stored hash.
    std::string encoded(argon2_encodedlen(kArgon2Passes, kArgon2MemoryKiB, kArgon2Lanes, salt.size(),
                                          kArgon2OutputBytes, Argon2_id),
                        '\0');
    const int rc = argon2id_hash_encoded(kArgon2Passes, kArgon2MemoryKiB, kArgon2Lanes, password.data(),
                                         password.size(), salt.data(), salt.size(), kArgon2OutputBytes,
                                         encoded.data(), encoded.size());
    if (rc != ARGON2_OK) return fail(kHashFailed);
    encoded.resize(encoded.find('\0'));
    return encoded;
}

PasswordVerification verify_admin_password(std::string_view password, std::string_view stored) {
    const std::string_view trimmed = trim_unicode_whitespace(stored);
    // The prefix stops before the variant, so a PHC string with an unknown variant still goes to
    // verify_phc and is a mismatch there.
    if (trimmed.size() >= kPhcPrefix.size() && trimmed.starts_with(kPhcPrefix)) {
        return verify_phc(password, trimmed);  // never falls back to the legacy form
    }
    return verify_legacy(password, trimmed);
}

Status validate_new_admin_password(std::string_view password, std::string_view confirmation) {
    // Characters count, not bytes: "şifre12345" has 10 code points and is long enough, although
    // UTF-8 needs 11 bytes for it.
    if (count_code_points(password) < kMinPasswordCharacters) {
        return fail("Yönetici parolası en az 10 karakter olmalıdır.");
    }
    if (password != confirmation) return fail("Yönetici parolaları uyuşmuyor.");
    return {};
}

// The same password and salt give the same key again only while the shared parameters stay as they
// are. verify_phc does not depend on them, because it takes its parameters from the stored string.
std::optional<Argon2Key> derive_argon2id_key(std::string_view password, std::span<const std::uint8_t> salt) {
    Argon2Key key{};
    const int rc = argon2id_hash_raw(kArgon2Passes, kArgon2MemoryKiB, kArgon2Lanes, password.data(),
                                     password.size(), salt.data(), salt.size(), key.data(), key.size());
    if (rc != ARGON2_OK) {
        OPENSSL_cleanse(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

}  // namespace sorvek
