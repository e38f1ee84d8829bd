/*
 * Carries out the password change and the security upgrade, and guards the sensitive exports. Both
 * commands read their arguments, require an administrator session and find the selected database
 * before they touch it; a failed step ends the command with its sentence. A password change keeps
 * a strict order: safety backup, new envelope recipient, stored hash, older recipient dropped,
 * session ended. That way the envelope is not left without the password that is currently stored.
 */
#include <cstdio>

#include "auth/security_commands.h"
#include "app/bootstrap_state.h"
#include "app/sensitive_export_guard.h"
#include "auth/admin_password_store.h"
#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/database_info.h"
#include "db/vault_keys.h"
#include "db/key_vault.h"
#include "db/security_upgrade.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

struct PasswordChange {
    std::string current;
    std::string replacement;
    std::string confirmation;
};

// The handle lives only inside this function, so it is gone before the caller trims the envelope.
// The current password is compared with the stored hash in store_admin_password.
Result<std::string> store_with_new_password(CommandContext& call, const fs::path& database,
                                            const PasswordChange& change) {
    auto db = open_database_read_write(database, vault_database_keys(call.platform));
    if (!db) return fail(db.error());
    return store_admin_password(*db, change.current, change.replacement, change.confirmation);
}

// The new password is stored; it may only open the administrator's way in from now on.
Status end_admin_session(AppState& state) {
    auto session = state.admin_session.lock();
    if (!session) return fail("Yönetici oturumu kapatılamadı.");
    (*session)->reset();
    return {};
}

// The current password must be the stored administrator password, read on a read-only handle
// that is closed again before the database is touched.
Status check_stored_admin_password(const Platform& platform, const fs::path& database, std::string_view password) {
    auto db = open_database_read_only(database, vault_database_keys(platform));
    if (!db) return fail(db.error());
    auto stored = read_system_setting(*db, "admin_sifre");
    if (!stored) return fail(stored.error());
    // An absent row is told apart from a failed read: the outer result carries the error, the
    // inner optional the value.
    if (!*stored) return fail("Bu veritabanında yönetici parolası bulunamadı.");
    // A LegacyMatch is accepted as well, but the older form stays as it is, since this handle
    // cannot write.
    if (verify_admin_password(password, **stored) == PasswordVerification::Mismatch)
        return fail("Yönetici parolası yanlış.");
    return {};
}

}  // namespace

Result<fs::path> authorize_sensitive_export(AppState& state, const Platform& platform, std::string_view password,
                                            bool acknowledged) {
    // Session, consent and selection are settled before the database is opened and a slow Argon2
    // verification can run.
    if (auto admin = require_admin_session(state); !admin) return fail(admin.error());
    if (!acknowledged) return fail("Hassas veri uyarısını okuyup açıkça onaylamalısınız.");
    auto path = selected_database_path(state);
    if (!path) return fail(path.error());
    if (auto checked = check_stored_admin_password(platform, *path, password); !checked) return fail(checked.error());
    return *path;
}

Result<Json> change_admin_password(CommandContext& call) {
    PasswordChange change;
    // Each key is paired with the field it fills; an argument that cannot be read ends the command
    // before anything is changed.
    for (auto [key, field] : {std::pair{"currentPassword", &change.current}, std::pair{"newPassword", &change.replacement},
                              std::pair{"confirmation", &change.confirmation}}) {
        auto text = call.args.text(key);
        if (!text) return fail(text.error());
        *field = std::move(*text);
    }
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto path = selected_database_path(call.state);
    if (!path) return fail(path.error());
    // Must come before the envelope or the row changes; after the first success for this selection
    // the call returns at once.
    if (auto backup = ensure_session_safety_backup(call.state, call.platform, *path); !backup)
        return fail(backup.error());

    // With the vault active the new password gets its own envelope recipient before it is stored.
    // Its length and confirmation are checked first, so that a mistyped password never becomes a
    // way to the database key.
    const bool vault_active = is_key_vault_active(*path);
    if (vault_active) {
        if (auto valid = validate_new_admin_password(change.replacement, change.confirmation); !valid)
            return fail(valid.error());
        if (auto added = add_recovery_recipient(*path, change.current, change.replacement); !added)
            return fail(added.error());
    }
    // If this fails, the older hash stays stored and the envelope keeps both recipients; the next
    // successful login keeps only those of the password it accepted.
    auto message = store_with_new_password(call, *path, change);
    if (!message) return fail(message.error());
    if (vault_active) {
        // Runs only after the store has succeeded: dropping the older recipient sooner could leave
        // the old password stored with an envelope that no longer opens with it.
        if (auto kept = keep_last_recovery_recipient(*path); !kept) return fail(kept.error());
    }
    if (auto ended = end_admin_session(call.state); !ended) return fail(ended.error());
    return *message + " Güvenlik için yönetici oturumu kapatıldı.";
}

Result<Json> upgrade_database_security(CommandContext& call) {
    PasswordChange change;  // current, recovery password, confirmation
    for (auto [key, field] : {std::pair{"currentPassword", &change.current}, std::pair{"recoveryPassword", &change.replacement},
                              std::pair{"confirmation", &change.confirmation}}) {
        auto text = call.args.text(key);
        if (!text) return fail(text.error());
        *field = std::move(*text);
    }
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    if (change.replacement != change.confirmation) return fail("Kurtarma parolaları eşleşmiyor.");
    if (change.replacement != change.current) return fail("Kurtarma parolası mevcut yönetici parolasıyla aynı olmalıdır.");
    auto path = selected_database_path(call.state);
    if (!path) return fail(path.error());
    // Both passwords are known to be equal by now, so this one check also covers the recovery
    // password passed to the upgrade.
    if (auto checked = check_stored_admin_password(call.platform, *path, change.current); !checked) return fail(checked.error());

    auto backup = upgrade_database_to_key_vault(call.platform, *path, change.replacement);
    if (!backup) return fail(backup.error());
    // The record shows the session as it stood before the restart below.
    auto record = build_bootstrap_state(call.state, call.platform);
    if (!record) return fail(record.error());
    // The upgrade is already done, so a poisoned session slot only skips the restart instead of
    // turning the answer into a failure.
    if (auto session = call.state.admin_session.lock()) start_admin_session(call.state, *session);
    std::fprintf(stderr, "Veritabanı güvenliği yükseltildi. Yedek: %s\n", backup->c_str());
    return to_json(*record);
}

}  // namespace sorvek
