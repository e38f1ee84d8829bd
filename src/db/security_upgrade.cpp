#include "db/security_upgrade.h"

#include <sqlite3.h>

#include <system_error>

#include "db/connection.h"
#include "db/inspection.h"
#include "db/key_envelope.h"
#include "db/key_vault.h"
#include "db/schema.h"
#include "db/verified_copy.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRekeyFailed = "Veritabanı yeni güvenli anahtarla şifrelenemedi.";

// Re-encrypts every page with the new key. SQLCipher's rekey can answer success although it rolled
// back (a lock it could not take, a page it could not write), so the outcome is proved afterwards:
// a file that still opens with the old key was not re-encrypted.
Status rekey_database(const fs::path& database, std::string_view old_key, std::string_view new_key) {
    {
        auto db = open_with_database_key(database, OpenMode::rekey, old_key);
        if (!db) return fail(db.error());
        if (sqlite3_rekey_v2(db->raw(), "main", new_key.data(), static_cast<int>(new_key.size())) != SQLITE_OK)
            return fail(kRekeyFailed);
    }
    if (open_with_database_key(database, OpenMode::recheck, old_key)) return fail(kRekeyFailed);
    return {};
}

Status recheck_with_new_key(const fs::path& database, std::string_view new_key) {
    auto db = open_with_database_key(database, OpenMode::recheck, new_key);
    if (!db) return fail(db.error());
    return check_schema_contract(*db);
}

// An upgrade cut short before the file took its new key leaves its "prepared" envelope, and the
// device key that envelope names, beside a file the compatibility key still opens. That envelope
// never took effect; it is discarded so that the upgrade can start again instead of being refused
// for good. A "prepared" envelope whose file no longer opens with the compatibility key is kept.
Status discard_interrupted_upgrade(const Platform& platform, const fs::path& database) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(key_envelope_path(database), ec))) return {};
    const auto envelope = read_key_envelope(database);
    if (!envelope || envelope->state != EnvelopeState::prepared) return {};
    auto compatibility = obtain_compatibility_key(platform);
    if (!compatibility || !open_with_database_key(database, OpenMode::recheck, compatibility->view())) return {};
    if (auto removed = delete_device_key(platform, envelope->database_id); !removed) return fail(removed.error());
    if (!fs::remove(key_envelope_path(database), ec) || ec)
        return fail("Yarım kalmış güvenlik yükseltmesinin zarfı kaldırılamadı.");
    return {};
}

std::string upgrade_failure(std::string_view inner, const fs::path& backup) {
    return "Veritabanı güvenliği yükseltilemedi: " + std::string(inner) + " Doğrulanmış yedek korundu: " +
           backup.string();
}

}  // namespace

Result<fs::path> upgrade_database_to_key_vault(const Platform& platform, const fs::path& database,
                                               std::string_view recovery_password) {
    if (is_key_vault_active(database)) return fail("Veritabanı güvenliği daha önce yükseltilmiş.");
    if (auto discarded = discard_interrupted_upgrade(platform, database); !discarded) return fail(discarded.error());
    auto backup = take_safety_backup(platform, database);
    if (!backup) return fail(backup.error());
    if (auto intact = check_database_integrity(platform, *backup); !intact) return fail(intact.error());
    auto vault = enable_key_vault(platform, database, recovery_password);
    if (!vault) return fail(vault.error());

    // Until the file is re-encrypted, a failure undoes the vault: the file still needs the old key.
    auto compatibility = obtain_compatibility_key(platform);
    Status rekeyed = compatibility ? rekey_database(database, compatibility->view(), vault->key_text.view())
                                   : Status(fail(compatibility.error()));
    if (!rekeyed) {
        roll_back_key_vault(platform, database, vault->envelope);
        return fail(upgrade_failure(rekeyed.error(), *backup));
    }

    // From here on the file is on the new key; the device key and the envelope stay whatever fails.
    if (auto checked = recheck_with_new_key(database, vault->key_text.view()); !checked)
        return fail(upgrade_failure(checked.error(), *backup));
    RecoveryEnvelope active = vault->envelope;
    active.state = EnvelopeState::active;
    if (auto written = write_key_envelope(database, active); !written)
        return fail(upgrade_failure(written.error(), *backup));
    if (auto intact = check_database_integrity(platform, database); !intact)
        return fail(upgrade_failure(intact.error(), *backup));
    return std::move(*backup);
}

}  // namespace sorvek
