// The key vault: the random key of a database, kept as the device key in the system's credential
// store and, wrapped with the recovery password (the administrator password), in the database's
// key envelope; plus the compatibility key of databases made before the vault existed.
//
// A database with no envelope is opened with the compatibility key; a "prepared" envelope with the
// device key, falling back to the compatibility key; an "active" one with the device key only.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "db/key_envelope.h"
#include "db/key_text.h"
#include "platform/platform.h"

namespace sorvek {

// The security modes a database is described with (shared with the page).
inline constexpr std::string_view kSecurityModeVault = "Sistem anahtar kasası";
inline constexpr std::string_view kSecurityModeCompatibility = "Eski uyumluluk anahtarı";

// The page offers access recovery when a failure contains these words.
inline constexpr std::string_view kMissingDeviceKey =
    "Bu veritabanının cihaz anahtarı bulunamadı. Kurtarma parolasıyla erişimi geri yükleyin.";

inline constexpr std::size_t kMinRecoveryPasswordCharacters = 10;

// What enable_key_vault made: the envelope as written ("prepared", one recipient) and the key text.
struct VaultRecord {
    RecoveryEnvelope envelope;
    KeyText key_text;
};

// Creates the key material of a database: a new database_id and key text, the key stored as device
// key, and a "prepared" envelope beside the database with one recipient for the recovery password.
// Refused when any file lies at the envelope path. After a failure nothing is left behind.
Result<VaultRecord> enable_key_vault(const Platform& platform, const std::filesystem::path& database,
                                     std::string_view recovery_password);

// Wraps "database_id, byte 0, key text" with a key derived from the password (Argon2id, AES-256-GCM).
Result<WrappedDatabaseKey> wrap_database_key(std::string_view database_id, std::string_view key_text,
                                             std::string_view password);

// The key text from the first recipient that the password opens and that names this database.
Result<KeyText> unwrap_database_key(const RecoveryEnvelope& envelope, std::string_view password);

// The device key in the credential store: stored as UTF-16 little-endian under the database_id.
Status store_device_key(const Platform& platform, std::string_view database_id, std::string_view key_text);
// Reads the envelope beside the database for its database_id, then that device key.
Result<KeyText> read_device_key(const Platform& platform, const std::filesystem::path& database);
// A missing entry counts as deleted.
Status delete_device_key(const Platform& platform, std::string_view database_id);

// Restores the device key from the envelope with the recovery password. Touches nothing else.
Status recover_device_key(const Platform& platform, const std::filesystem::path& database,
                          std::string_view recovery_password);

// Whether the database's envelope can be read and is "active".
bool is_key_vault_active(const std::filesystem::path& database);

// The security mode shown for the database: the vault's when it is active.
std::string_view security_mode_of(const std::filesystem::path& database);

// A password change with an active vault: first add a recipient for the new password (before the
// password is stored), then keep only that last recipient (after it was stored).
Status add_recovery_recipient(const std::filesystem::path& database, std::string_view current_password,
                              std::string_view new_password);
Status keep_last_recovery_recipient(const std::filesystem::path& database);

// A password change cut short between those two steps leaves a recipient for the old password and
// one for the new. Once a password the database accepts has signed in, the recipients it does not
// open go, so no password but the administrator's opens the key. Nothing changes when it opens none.
Status keep_recipients_of_password(const std::filesystem::path& database, std::string_view password);

// Copies the database's envelope, when it has one, beside a backup of it.
Status copy_key_envelope_for_backup(const std::filesystem::path& database, const std::filesystem::path& backup);

// Undoes enable_key_vault while the database is still on the compatibility key; failures ignored.
void roll_back_key_vault(const Platform& platform, const std::filesystem::path& database,
                         const RecoveryEnvelope& envelope);

// Removes the envelope beside the path and, when it could be read, its device key; failures ignored.
void delete_key_envelope(const Platform& platform, const std::filesystem::path& database);

// The compatibility key the installation supplies, or "Veritabanı anahtarı oluşturulamadı.".
Result<KeyText> obtain_compatibility_key(const Platform& platform);

}  // namespace sorvek
