// Wrapping the database key for a recovery password: Argon2id derives the wrapping key from the
// password, AES-256-GCM seals "database_id, byte 0, key text" with it.
#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "common/unicode_text.h"
#include "db/key_encoding.h"
#include "db/key_vault.h"

namespace sorvek {
namespace {

// The cost settings, tag length and key length are not recorded in the envelope, and unwrapping
// uses these same constants. Changing the passes, memory, lanes, tag or key size would therefore
// make existing recipients impossible to open. The memory cost of 19456 KiB is 19 MiB for each
// derivation.
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kWrappingKeyBytes = 32;
constexpr std::uint32_t kArgonPasses = 2;
constexpr std::uint32_t kArgonMemoryKib = 19456;
constexpr std::uint32_t kArgonLanes = 1;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The result is null when allocation fails, so callers test it before use.
CipherContext new_context() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// Argon2id, version 0x13, over the password's UTF-8 bytes; none when the library refuses (a salt
// shorter than its minimum, for instance).
std::optional<SecretBytes> derive_wrapping_key(std::string_view password, std::span<const std::uint8_t> salt) {
    SecretBytes key(kWrappingKeyBytes);
    const int status = argon2id_hash_raw(kArgonPasses, kArgonMemoryKib, kArgonLanes, password.data(), password.size(),
                                         salt.data(), salt.size(), key.data(), key.size());
    if (status != ARGON2_OK) return std::nullopt;
    return key;
}

// The text every recipient seals: the database_id, one byte 0, the key text.
SecretBytes recipient_text(std::string_view database_id, std::string_view key_text) {
    // For a 32-digit id and a 44-character key this is 32 + 1 + 44 = 77 bytes. The zero byte marks
    // where the id ends, so an id that is merely the beginning of a longer one does not match.
    SecretBytes text(database_id.size() + 1 + key_text.size());
    std::copy(database_id.begin(), database_id.end(), text.data());
    text.data()[database_id.size()] = 0;
    std::copy(key_text.begin(), key_text.end(), text.data() + database_id.size() + 1);
    return text;
}

bool start_gcm(EVP_CIPHER_CTX* context, bool encrypt, const SecretBytes& key, std::span<const std::uint8_t> nonce) {
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce loaded, because the length must be known when the nonce is read.
    return init(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
           init(context, nullptr, nullptr, key.data(), nonce.data()) == 1;
}

// Encrypted bytes followed by the tag; none on any failure.
std::optional<std::vector<std::uint8_t>> seal(EVP_CIPHER_CTX* context, const SecretBytes& plain) {
    // GCM output is as long as its input, so 77 bytes of text give 77 encrypted bytes and a
    // 16-byte tag, 93 in all. The tag can be fetched only after the final call has completed it.
    std::vector<std::uint8_t> sealed(plain.size() + kTagBytes);
    int length = 0;
    int final_length = 0;
    if (EVP_EncryptUpdate(context, sealed.data(), &length, plain.data(), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context, sealed.data() + length, &final_length) != 1 ||
        static_cast<std::size_t>(length + final_length) != plain.size() ||
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagBytes, sealed.data() + plain.size()) != 1)
        return std::nullopt;
    return sealed;
}

// The plain text when the tag proves it; none otherwise.
std::optional<SecretBytes> open_sealed(EVP_CIPHER_CTX* context, const SecretBytes& sealed) {
    // Without this test the unsigned subtraction below would wrap round to a huge length for input
    // shorter than a tag.
    if (sealed.size() < kTagBytes) return std::nullopt;
    const std::size_t body = sealed.size() - kTagBytes;
    SecretBytes plain(body + kTagBytes);  // room for the final block the API may write
    int length = 0;
    int final_length = 0;
    // The tag has to be set before the final call, which is where it is checked. Bytes decrypted
    // by the update are unproven until then, so a failure at any step returns none of them.
    if (EVP_DecryptUpdate(context, plain.data(), &length, sealed.data(), static_cast<int>(body)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, kTagBytes,
                            const_cast<std::uint8_t*>(sealed.data() + body)) != 1 ||
        EVP_DecryptFinal_ex(context, plain.data() + length, &final_length) != 1)
        return std::nullopt;
    // The buffer was made larger than the text; cutting it to the written length keeps the spare
    // bytes out of the key text.
    plain.truncate(static_cast<std::size_t>(length + final_length));
    return plain;
}

// The key text one recipient yields for this database, or none when it does not open.
std::optional<SecretBytes> try_recipient(const WrappedDatabaseKey& recipient, std::string_view database_id,
                                         std::string_view password) {
    const auto salt = base64_decode(recipient.salt);
    const auto nonce = base64_decode(recipient.nonce);
    const auto sealed = base64_decode(recipient.ciphertext);
    // A damaged recipient is rejected before the costly derivation. The nonce length is pinned
    // here because start_gcm would configure whatever length it was given.
    if (!salt || !nonce || !sealed || nonce->size() != kNonceBytes) return std::nullopt;
    // A wrong password still yields a key at this point; it shows only when the tag check in
    // open_sealed fails.
    const auto key = derive_wrapping_key(password, {salt->data(), salt->size()});
    if (!key) return std::nullopt;
    const CipherContext context = new_context();
    if (!context || !start_gcm(context.get(), false, *key, {nonce->data(), nonce->size()})) return std::nullopt;
    auto plain = open_sealed(context.get(), *sealed);
    if (!plain) return std::nullopt;
    // The text must name this database: a recipient copied from another envelope never opens.
    const std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
    // The length test comes first so that the byte after the id can be read. The envelope's
    // database_id lies outside the encryption, so comparing it with the sealed copy is what ties
    // the two together: with a 32-digit id, the text needs at least 33 bytes and a zero at index
    // 32.
    if (text.size() < database_id.size() + 1 || !text.starts_with(database_id) || text[database_id.size()] != '\0')
        return std::nullopt;
    return plain;
}

}  // namespace

Result<WrappedDatabaseKey> wrap_database_key(std::string_view database_id, std::string_view key_text,
                                             std::string_view password) {
    // The minimum counts code points, not bytes: ten letters "ş" pass although they take twenty
    // bytes, and five of them fail although they take ten.
    if (count_code_points(password) < kMinRecoveryPasswordCharacters)
        return fail("Kurtarma parolası en az 10 karakter olmalıdır.");
    std::uint8_t salt[kSaltBytes];
    std::uint8_t nonce[kNonceBytes];
    // Both values are drawn anew for each recipient, so wrapping the same key twice with one
    // password gives different results, and a nonce is not deliberately reused with the same key,
    // which GCM does not tolerate.
    if (RAND_bytes(salt, sizeof salt) != 1 || RAND_bytes(nonce, sizeof nonce) != 1)
        return fail("Kurtarma şifrelemesi başlatılamadı.");
    const auto key = derive_wrapping_key(password, salt);
    if (!key) return fail("Kurtarma parolasından güvenli anahtar üretilemedi.");
    const CipherContext context = new_context();
    if (!context || !start_gcm(context.get(), true, *key, nonce)) return fail("Kurtarma şifrelemesi başlatılamadı.");
    const auto sealed = seal(context.get(), recipient_text(database_id, key_text));
    if (!sealed) return fail("Veritabanı anahtarı kurtarma zarfına yazılamadı.");
    // Salt, nonce and the 93 sealed bytes become 24, 16 and 124 Base64 characters. The salt and
    // nonce need no secrecy, but unwrapping cannot do without them.
    return WrappedDatabaseKey{base64_encode(salt), base64_encode(nonce), base64_encode(*sealed)};
}

Result<KeyText> unwrap_database_key(const RecoveryEnvelope& envelope, std::string_view password) {
    // Recipients are tried in document order, and each well-formed one that does not open costs a
    // full derivation. The first that opens settles the result, even when its key text then proves
    // not to be UTF-8.
    for (const WrappedDatabaseKey& recipient : envelope.recipients) {
        const auto plain = try_recipient(recipient, envelope.database_id, password);
        if (!plain) continue;
        const std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
        // try_recipient has confirmed the id and the zero byte, so this offset lies within the
        // text: with a 32-digit id the key starts at index 33.
        const std::string_view key_text = text.substr(envelope.database_id.size() + 1);
        if (!is_valid_utf8(key_text)) return fail("Kurtarılan veritabanı anahtarı geçersiz.");
        // The view points into a buffer that ends with this iteration, so the key is copied out
        // before returning.
        return KeyText(std::string(key_text));
    }
    // A wrong password, an envelope of another database and a damaged recipient all end here, with
    // one shared message.
    return fail("Kurtarma parolası yanlış veya güvenlik zarfı bu veritabanına ait değil.");
}

}  // namespace sorvek
