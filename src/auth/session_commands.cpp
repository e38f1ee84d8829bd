/*
 * Logs the administrator in and out and reports the session. A login passes the lock-out, opens
 * the selected database, verifies the password, tidies the envelope, clears the failure count and
 * starts the session, in that order, so the later steps rest on an accepted password. The limiter,
 * the selection and the session sit in separate slots of the shared state, each locked only for
 * its own step.
 */
#include "auth/session_commands.h"

#include "app/bootstrap_state.h"
#include "auth/login_limiter.h"
#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/database_info.h"
#include "db/key_vault.h"
#include "db/vault_keys.h"

namespace sorvek {

namespace {

constexpr const char* kLimiterNotUpdated = "Yönetici giriş güvenliği güncellenemedi.";

Result<std::filesystem::path> login_database(AppState& state) {
    auto slot = state.selected_database.lock();
    if (!slot) return fail("Veritabanı durumu okunamadı.");
    if (!**slot) return fail("Önce Sorvek veritabanını seçin.");
    // The three stars pass through the optional guard, the guard itself and the optional path; the
    // path is copied out before the lock is released.
    return ***slot;
}

// The stored hash checked; an older SHA-256 form is replaced by the current one on a match.
Status check_admin_password(AppState& state, sql::Database& db, const std::string& password) {
    auto stored = read_system_setting(db, "admin_sifre");
    if (!stored) return fail(stored.error());
    if (!*stored) return fail("Bu veritabanında yönetici parolası bulunamadı.");
    const auto verdict = verify_admin_password(password, **stored);
    if (verdict == PasswordVerification::Mismatch) {
        // Only a wrong password is counted; a missing hash or a database error returns without
        // touching the limiter.
        auto limiter = state.login_limiter.lock();
        if (!limiter) return fail(kLimiterNotUpdated);
        register_failed_login(**limiter, state.now());
        return fail("Yönetici parolası yanlış.");
    }
    if (verdict == PasswordVerification::LegacyMatch) {
        // A digest cannot be converted into the new form, so the password just proven correct is
        // hashed afresh. If the rewrite fails, the login is refused.
        auto hash = hash_admin_password(password);
        if (!hash) return fail(hash.error());
        auto update = db.prepare("UPDATE SistemAyarlari SET ayar_degeri = ?1 WHERE ayar_adi = 'admin_sifre'");
        if (!update) return fail("Yönetici parolası güvenli biçime taşınamadı.");
        update->bind(1, *hash);
        if (!update->run()) return fail("Yönetici parolası güvenli biçime taşınamadı.");
    }
    return {};
}

}  // namespace

Result<Json> login_admin(CommandContext& call) {
    auto password = call.args.text("password");
    if (!password) return fail(password.error());
    {
        // The block gives the limiter back at once: check_admin_password locks the same
        // non-recursive mutex after a wrong password and would deadlock if this guard were still
        // alive.
        auto limiter = call.state.login_limiter.lock();
        if (!limiter) return fail("Yönetici giriş güvenliği başlatılamadı.");
        if (auto open = check_login_lockout(**limiter, call.state.now()); !open) return fail(open.error());
    }
    auto database = login_database(call.state);
    if (!database) return fail(database.error());
    // Read-write: a matching older hash is rewritten in its current form.
    auto db = open_database_read_write(*database, vault_database_keys(call.platform));
    if (!db) return fail(db.error());
    if (auto checked = check_admin_password(call.state, *db, *password); !checked) return fail(checked.error());
    // A password change cut short by a crash may have left the envelope opening with two passwords;
    // the one just accepted is the only one kept. A failed rewrite is tried again at the next login.
    if (is_key_vault_active(*database)) (void)keep_recipients_of_password(*database, *password);
    {
        auto limiter = call.state.login_limiter.lock();
        if (!limiter) return fail(kLimiterNotUpdated);
        register_successful_login(**limiter);
    }
    {
        auto session = call.state.admin_session.lock();
        if (!session) return fail("Yönetici oturumu başlatılamadı.");
        start_admin_session(call.state, *session);
    }
    // Built last, so that the record is drawn from a state in which the session has started and
    // its slot is free again.
    auto record = build_bootstrap_state(call.state, call.platform);
    if (!record) return fail(record.error());
    return to_json(*record);
}

Result<Json> logout_admin(CommandContext& call) {
    {
        // Resetting an empty session changes nothing, so a logout without a login takes the same
        // path.
        auto session = call.state.admin_session.lock();
        if (!session) return fail("Yönetici oturumu kapatılamadı.");
        (*session)->reset();
    }
    auto record = build_bootstrap_state(call.state, call.platform);
    if (!record) return fail(record.error());
    return to_json(*record);
}

Result<Json> get_admin_session_status(CommandContext& call) {
    auto status = admin_session_status(call.state);
    if (!status) return fail(status.error());
    return to_json(*status);
}

}  // namespace sorvek
