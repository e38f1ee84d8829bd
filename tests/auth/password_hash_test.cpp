/*
 * Covers the making and checking of administrator password hashes, the raw key derivation and the
 * rules for a new password. Argon2 is costly by design, so one hash is made for the whole suite
 * and the fixture's tests share it. Verification tells a match in the current form from a match
 * with the older unsalted digest; a stored value that cannot be parsed is a mismatch, not an
 * error.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "auth/password_hash.h"

namespace sorvek {
namespace {

using V = PasswordVerification;

// Has two-byte UTF-8 letters and an inner blank, which the verification cases below vary.
constexpr const char* kPassword = "Kütüphane 2025";
// SHA-256 of kPassword, computed with sha256sum.
const std::string kLegacy = "1d8ecf79fd5c96b70f791998ae7a264e5e405ca8054e987c919b5e473843339c";

std::string upper(std::string text) {
    // std::toupper is undefined for negative values other than EOF, hence the unsigned char
    // parameter.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// PHC Base64 (standard alphabet, no padding) to bytes.
std::vector<std::uint8_t> decode_phc_base64(std::string text) {
    while (text.size() % 4 != 0) text += '=';
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    EXPECT_GE(n, 0);
    // EVP_DecodeBlock also counts the bytes that padding stands for, so one is dropped for each
    // '='. A salt of 22 characters is padded to 24, decodes to 18 bytes and is cut to 16.
    out.resize(static_cast<std::size_t>(n) - std::count(text.begin(), text.end(), '='));
    return out;
}

// Keeps empty parts: text that begins with the separator yields an empty first part, which is why
// a PHC string splits into six parts and the salt is at index 4.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

class PasswordHash : public testing::Test {
protected:
    static void SetUpTestSuite() {
        auto hashed = hash_admin_password(kPassword);
        ASSERT_TRUE(hashed) << hashed.error();
        phc_ = new std::string(*hashed);
    }
    // Deleting a null pointer does nothing, so this also holds when the setup failed before
    // storing a hash.
    static void TearDownTestSuite() { delete phc_; }
    static const std::string& phc() { return *phc_; }

private:
    static inline std::string* phc_ = nullptr;
};

TEST_F(PasswordHash, NewHashIsAnArgon2idPhcStringWithTheFixedParameters) {
    const std::string text = phc();
    const std::string head = "$argon2id$v=19$m=19456,t=2,p=1$";
    // The alphabet has no '=', so a padded part fails the test too.
    auto base64 = [](std::string_view part) {
        return part.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
               std::string_view::npos;
    };
    // Unpadded Base64 takes 22 characters for the 16 salt bytes and 43 for the 32 output bytes;
    // the 1 is the '$' between them.
    ASSERT_EQ(text.size(), head.size() + 22 + 1 + 43) << text;
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_TRUE(base64(std::string_view(text).substr(head.size(), 22))) << text;
    EXPECT_EQ(text[head.size() + 22], '$');
    EXPECT_TRUE(base64(std::string_view(text).substr(head.size() + 23))) << text;
}

TEST_F(PasswordHash, TwoHashesOfOnePasswordDifferAndBothVerify) {
    auto second = hash_admin_password(kPassword);
    ASSERT_TRUE(second);
    // Each hash has its own salt, so equal passwords give different strings. Verification still
    // works because it takes the salt from the stored string.
    EXPECT_NE(*second, phc());
    EXPECT_EQ(verify_admin_password(kPassword, *second), V::Match);
    EXPECT_EQ(verify_admin_password(kPassword, phc()), V::Match);
}

TEST_F(PasswordHash, RawDerivationMatchesTheStoredHash) {
    const std::vector<std::string> parts = split(phc(), '$');  // "", id, version, parameters, salt, output
    ASSERT_EQ(parts.size(), 6u);
    const std::vector<std::uint8_t> salt = decode_phc_base64(parts[4]);
    const std::vector<std::uint8_t> output = decode_phc_base64(parts[5]);
    ASSERT_EQ(salt.size(), 16u);
    auto key = derive_argon2id_key(kPassword, salt);
    ASSERT_TRUE(key);
    // The derivation gives the stored output only if it uses the same variant, memory, passes and
    // lanes as hash_admin_password, so a change to one must be made in both.
    EXPECT_EQ(std::vector<std::uint8_t>(key->begin(), key->end()), output);

    std::vector<std::uint8_t> other_salt = salt;
    // A single flipped bit in the salt has to change the key.
    other_salt[0] ^= 1;
    EXPECT_NE(derive_argon2id_key(kPassword, other_salt), key);
    // Argon2 needs at least 8 bytes of salt; 7 must be reported as a failure.
    EXPECT_FALSE(derive_argon2id_key(kPassword, std::vector<std::uint8_t>(7, 0)));
}

TEST_F(PasswordHash, Verification) {
    std::string altered_output = phc();
    // Picks whichever of the two letters is not there already, so the text is sure to change.
    altered_output.back() = altered_output.back() == 'A' ? 'B' : 'A';
    std::string with_nul = phc();
    // The explicit length is needed: built from a plain C string, this would stop at the NUL and
    // append nothing.
    with_nul += std::string("\0x", 2);
    struct Case {
        const char* what;
        std::string password;
        std::string stored;
        V expected;
    };
    // White space around the stored value is ignored in both forms. White space around the
    // password counts in the current form but is trimmed, no-break space included, before the
    // legacy digest is compared. The legacy rows with a "g" or an inner blank still have 64
    // characters, so they fail on content and not on length. 62 and 66 digits would decode to
    // whole bytes, so the length needs a check of its own.
    const std::vector<Case> cases = {
        {"current form", kPassword, phc(), V::Match},
        {"current form with white space around", kPassword, " \r\n" + phc() + "\t\n", V::Match},
        {"current form, wrong password", "Kütüphane 2024", phc(), V::Mismatch},
        {"current form, extra blank at the end", std::string(kPassword) + " ", phc(), V::Mismatch},
        {"current form, extra blank at the start", std::string(" ") + kPassword, phc(), V::Mismatch},
        {"current form, altered output", kPassword, altered_output, V::Mismatch},
        {"current form with trailing text", kPassword, phc() + "x", V::Mismatch},
        {"current form with an inner NUL", kPassword, with_nul, V::Mismatch},
        // Hashes made with other parameters and variants verify with the parameters they name.
        {"older parameters", "password",
         "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc", V::Match},
        {"argon2i variant", "password",
         "$argon2i$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA", V::Match},
        {"older parameters, wrong password", "passwort",
         "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc", V::Mismatch},
        {"variant that does not match the output", "password",
         "$argon2d$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc", V::Mismatch},
        {"unparsable PHC string", kPassword, "$argon2id$v=19$m=19456", V::Mismatch},
        {"bare prefix", kPassword, "$argon2", V::Mismatch},
        {"unknown variant", kPassword, "$argon2x$v=19$m=19456,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc",
         V::Mismatch},
        // The older unsalted SHA-256 form.
        {"legacy digest", kPassword, kLegacy, V::LegacyMatch},
        {"legacy digest in upper case", kPassword, upper(kLegacy), V::LegacyMatch},
        {"legacy digest with a line break around", kPassword, "\n " + kLegacy + " \r\n", V::LegacyMatch},
        {"legacy, extra blank at the end", std::string(kPassword) + " ", kLegacy, V::LegacyMatch},
        {"legacy, extra blanks at both ends", std::string("\t ") + kPassword + "\u00a0", kLegacy, V::LegacyMatch},
        {"legacy, wrong password", "Kütüphane 2024", kLegacy, V::Mismatch},
        {"legacy, inner blank changed", "Kütüphane  2025", kLegacy, V::Mismatch},
        {"legacy of 63 digits", kPassword, kLegacy.substr(0, 63), V::Mismatch},
        {"legacy of 62 digits", kPassword, kLegacy.substr(0, 62), V::Mismatch},
        {"legacy of 66 digits", kPassword, kLegacy + "00", V::Mismatch},
        {"legacy with a non-hexadecimal digit", kPassword, std::string("g").append(kLegacy, 1), V::Mismatch},
        {"legacy with an inner blank", kPassword, kLegacy.substr(0, 32) + " " + kLegacy.substr(33), V::Mismatch},
        {"empty stored value", kPassword, "", V::Mismatch},
        {"blank stored value", kPassword, " \n ", V::Mismatch},
    };
    for (const Case& c : cases) EXPECT_EQ(verify_admin_password(c.password, c.stored), c.expected) << c.what;
}

// The minimum is 10 characters, not bytes: nine two-byte letters make 18 bytes and nine emoji make
// 36, yet both are too short. The confirmation must be equal byte for byte, without trimming or
// case folding, and is looked at only once the length is right.
TEST(NewAdminPassword, LengthInCharactersThenConfirmation) {
    const std::string too_short = "Yönetici parolası en az 10 karakter olmalıdır.";
    const std::string differ = "Yönetici parolaları uyuşmuyor.";
    struct Case {
        const char* what;
        std::string password;
        std::string confirmation;
        std::string expected;  // "" when accepted
    };
    const std::vector<Case> cases = {
        {"ten two-byte characters", "çğışöüÇĞİŞ", "çğışöüÇĞİŞ", ""},
        {"nine two-byte characters", "çğışöüÇĞİ", "çğışöüÇĞİ", too_short},
        {"nine four-byte characters", "😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀", too_short},
        {"nine ASCII characters", "abcdefghi", "abcdefghi", too_short},
        {"blanks count as characters", "  abcdefgh", "  abcdefgh", ""},
        {"empty", "", "", too_short},
        {"confirmation with a trailing blank", "abcdefghij", "abcdefghij ", differ},
        {"confirmation differing in case", "abcdefghij", "abcdefghiJ", differ},
        {"too short and differing: length first", "abc", "abd", too_short},
    };
    for (const Case& c : cases) {
        const Status status = validate_new_admin_password(c.password, c.confirmation);
        // error() may be read only when the status is a failure, so acceptance is mapped to the
        // empty string.
        EXPECT_EQ(status ? std::string() : status.error(), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace sorvek
