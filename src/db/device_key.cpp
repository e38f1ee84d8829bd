// The device key in the credential store: the key text as UTF-16 little-endian, one entry per
// database_id.
#include "db/key_encoding.h"
#include "db/key_vault.h"
#include "platform/secret_store.h"

namespace sorvek {
namespace {

// Shared by the three operations below, both when the platform has no credential store and when
// the store reports that it cannot be reached.
constexpr const char* kUnreachable = "Sistem anahtar kasasına erişilemedi.";

}  // namespace

Status store_device_key(const Platform& platform, std::string_view database_id, std::string_view key_text) {
    if (!platform.secrets) return fail(kUnreachable);
    // Text that is not valid UTF-8 fails here, before the store is touched, with the same message
    // as a failed write.
    const auto secret = utf8_to_utf16le(key_text);
    if (!secret) return fail("Veritabanı anahtarı sistem anahtar kasasına kaydedilemedi.");
    const auto written = platform.secrets->write(database_id, {secret->data(), secret->size()});
    if (!written) {
        if (written.error() == SecretError::unreachable) return fail(kUnreachable);
        return fail("Veritabanı anahtarı sistem anahtar kasasına kaydedilemedi.");
    }
    return {};
}

Result<KeyText> read_device_key(const Platform& platform, const std::filesystem::path& database) {
    // The entry's name is the database_id inside the envelope, not the file's path, so a moved
    // database finds its key as long as its envelope moves with it. Without a readable envelope
    // the store is not asked.
    const auto envelope = read_key_envelope(database);
    if (!envelope) return fail(envelope.error());
    if (!platform.secrets) return fail(kUnreachable);
    const auto secret = platform.secrets->read(envelope->database_id);
    if (!secret) {
        switch (secret.error()) {
            case SecretError::unreachable: return fail(kUnreachable);
            // A missing entry has its own message, apart from a store that cannot be reached or
            // read.
            case SecretError::not_found: return fail(std::string(kMissingDeviceKey));
            case SecretError::failed: break;
        }
        return fail("Sistem anahtar kasası okunamadı.");
    }
    // The reverse of the encoding in store_device_key. An entry with an odd number of bytes or
    // invalid UTF-16 is reported as unreadable.
    auto key_text = utf16le_to_utf8({secret->data(), secret->size()});
    if (!key_text) return fail("Sistem anahtar kasası okunamadı.");
    return std::move(*key_text);
}

Status delete_device_key(const Platform& platform, std::string_view database_id) {
    if (!platform.secrets) return fail(kUnreachable);
    const auto removed = platform.secrets->remove(database_id);
    if (!removed) {
        switch (removed.error()) {
            case SecretError::unreachable: return fail(kUnreachable);
            // An entry that is already gone counts as removed, so the deletion can be repeated.
            case SecretError::not_found: return {};
            case SecretError::failed: break;
        }
        return fail("Sistem anahtar kasası temizlenemedi.");
    }
    return {};
}

}  // namespace sorvek
