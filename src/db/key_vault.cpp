/*
 * Ties a database's random key to its two homes, the device key store and the envelope file, and
 * keeps the two in step. New material is drawn, wrapped, stored and only then recorded in an
 * envelope; recovery runs the other way, from envelope and password back to the device key.
 * Recipient changes read the envelope, edit its list in memory and write the whole document again.
 * The functions share no state in memory: the database_id inside the envelope is what links the
 * file to the stored key.
 */
#include "db/key_vault.h"

#include <openssl/rand.h>

#include <cstdio>

#include <system_error>

#include "db/key_encoding.h"
#include "db/private_file.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// The id becomes 32 hexadecimal digits and the key 44 Base64 characters, padding included. That
// Base64 text, not the raw bytes, is what gets wrapped and stored.
constexpr std::size_t kDatabaseIdBytes = 16;
constexpr std::size_t kKeyBytes = 32;

// Looks at the name itself without following a symbolic link, so a link whose target is gone still
// counts as something there.
bool anything_at(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

struct KeyMaterial {
    std::string database_id;
    KeyText key_text;
};

std::optional<KeyMaterial> draw_key_material() {
    std::uint8_t id[kDatabaseIdBytes];
    SecretBytes key(kKeyBytes);
    // RAND_bytes reports success only with 1; any other result discards both values, so no partly
    // filled key is used.
    if (RAND_bytes(id, sizeof id) != 1 || RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return std::nullopt;
    return KeyMaterial{lower_hex(id), KeyText(base64_encode({key.data(), key.size()}))};
}

}  // namespace

Result<VaultRecord> enable_key_vault(const Platform& platform, const fs::path& database,
                                     std::string_view recovery_password) {
    if (anything_at(key_envelope_path(database)))
        return fail("Bu veritabanında güvenli anahtar kasası zaten etkinleştirilmiş.");
    auto material = draw_key_material();
    if (!material) return fail("Veritabanı anahtarı oluşturulamadı.");
    // Wrapping precedes both stores, so a password that is too short fails before anything has
    // been saved.
    auto recipient = wrap_database_key(material->database_id, material->key_text.view(), recovery_password);
    if (!recipient) return fail(recipient.error());
    RecoveryEnvelope envelope{1, material->database_id, EnvelopeState::prepared, {std::move(*recipient)}};
    // The device key is stored before the envelope is written, so no envelope ever names a
    // database_id whose device key was not stored.
    if (auto stored = store_device_key(platform, envelope.database_id, material->key_text.view()); !stored)
        return fail(stored.error());
    if (auto written = write_key_envelope(database, envelope); !written) {
        (void)delete_device_key(platform, envelope.database_id);
        return fail(written.error());
    }
    return VaultRecord{std::move(envelope), std::move(material->key_text)};
}

// The key is stored only after the password has opened a recipient, so a wrong password leaves the
// current device key untouched.
Status recover_device_key(const Platform& platform, const fs::path& database, std::string_view recovery_password) {
    const auto envelope = read_key_envelope(database);
    if (!envelope) return fail(envelope.error());
    const auto key_text = unwrap_database_key(*envelope, recovery_password);
    if (!key_text) return fail(key_text.error());
    return store_device_key(platform, envelope->database_id, key_text->view());
}

// False covers a missing, unreadable, invalid or merely prepared envelope alike, so it does not
// prove that no envelope exists.
bool is_key_vault_active(const fs::path& database) {
    const auto envelope = read_key_envelope(database);
    return envelope && envelope->state == EnvelopeState::active;
}

std::string_view security_mode_of(const fs::path& database) {
    return is_key_vault_active(database) ? kSecurityModeVault : kSecurityModeCompatibility;
}

// The same key text is wrapped again under the same database_id, so afterwards either password
// opens the envelope. The new recipient must go to the end of the list, because
// keep_last_recovery_recipient picks it by position.
Status add_recovery_recipient(const fs::path& database, std::string_view current_password,
                              std::string_view new_password) {
    auto envelope = read_key_envelope(database);
    if (!envelope) return fail(envelope.error());
    const auto key_text = unwrap_database_key(*envelope, current_password);
    if (!key_text) return fail(key_text.error());
    auto recipient = wrap_database_key(envelope->database_id, key_text->view(), new_password);
    if (!recipient) return fail(recipient.error());
    envelope->recipients.push_back(std::move(*recipient));
    return write_key_envelope(database, *envelope);
}

Status keep_last_recovery_recipient(const fs::path& database) {
    auto envelope = read_key_envelope(database);
    if (!envelope) return fail(envelope.error());
    // The last position exists because read_key_envelope refuses an empty list. Of three
    // recipients the first two go; with a single one the range is empty and the same recipient is
    // written back.
    envelope->recipients.erase(envelope->recipients.begin(), envelope->recipients.end() - 1);
    return write_key_envelope(database, *envelope);
}

Status keep_recipients_of_password(const fs::path& database, std::string_view password) {
    auto envelope = read_key_envelope(database);
    if (!envelope) return fail(envelope.error());
    // A lone recipient is never removed, so the costly key derivation is skipped.
    if (envelope->recipients.size() < 2) return {};
    std::vector<WrappedDatabaseKey> kept;
    for (const auto& recipient : envelope->recipients) {
        // unwrap_database_key stops at the first recipient that opens, so each one is tried in an
        // envelope of its own. The copy keeps the database_id, which the unwrapping compares with
        // the sealed text.
        RecoveryEnvelope single = *envelope;
        single.recipients = {recipient};
        if (unwrap_database_key(single, password)) kept.push_back(recipient);
    }
    // Writing an empty list would produce an envelope that can no longer be read, and a full list
    // needs no rewrite. With an old and a new recipient and the new password, one of two is kept
    // and the file is replaced.
    if (kept.empty() || kept.size() == envelope->recipients.size()) return {};
    envelope->recipients = std::move(kept);
    return write_key_envelope(database, *envelope);
}

// The bytes are copied without parsing, so the backup gets the envelope exactly as it stands.
// Having no envelope counts as success.
Status copy_key_envelope_for_backup(const fs::path& database, const fs::path& backup) {
    const fs::path source = key_envelope_path(database);
    if (!anything_at(source)) return {};
    // Written under a temporary name and renamed, so a failed copy never leaves half an envelope.
    const fs::path target = key_envelope_path(backup);
    fs::path temporary = target;
    temporary += ".tmp";
    const auto bytes = read_whole_file(source);
    if (!bytes || !write_private_file(temporary, *bytes) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail("Güvenlik yedeğinin kurtarma zarfı kopyalanamadı.");
    }
    return {};
}

void roll_back_key_vault(const Platform& platform, const fs::path& database, const RecoveryEnvelope& envelope) {
    std::error_code ignored;
    // The envelope goes before the device key: an interruption between the two leaves an unused
    // key, not an envelope naming a deleted one. The id comes from the argument, so the file need
    // not be readable.
    fs::remove(key_envelope_path(database), ignored);
    (void)delete_device_key(platform, envelope.database_id);
}

void delete_key_envelope(const Platform& platform, const fs::path& database) {
    // The id has to be read while the file still exists, since nothing else here tells which
    // device key belongs to this database.
    if (const auto envelope = read_key_envelope(database)) (void)delete_device_key(platform, envelope->database_id);
    std::error_code ignored;
    fs::remove(key_envelope_path(database), ignored);
}

Result<KeyText> obtain_compatibility_key(const Platform& platform) {
    // An empty key would leave the file unencrypted; text that is not UTF-8 is no usable text.
    const auto& supplied = platform.compatibility_key;
    if (!supplied || supplied->empty() || !is_valid_utf8(*supplied)) return fail("Veritabanı anahtarı oluşturulamadı.");
    // KeyText wipes the string it is built from, so it gets a copy and the platform's own key
    // stays intact.
    return KeyText(std::string(*supplied));
}

}  // namespace sorvek
