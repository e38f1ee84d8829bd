/*
 * Carries out the commands that bring the application from no selected database to a usable one.
 * The start activates a database found in a default place, or prepares the folder for a first run.
 * The creation and the recovery both work on the default path and end by activating the file
 * there, but the creation opens an administrator session and the recovery clears it. Each command
 * answers with the state built afterwards, and each step returns at the first error, so the order
 * of steps decides what has already been changed.
 */
#include "db/first_run_commands.h"

#include "app/bootstrap_state.h"
#include "auth/login_limiter.h"
#include "auth/password_hash.h"
#include "db/discovery.h"
#include "db/key_envelope.h"
#include "db/key_vault.h"
#include "db/new_database.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStateUnreadable = "Veritabanı durumu okunamadı.";
constexpr const char* kCreatedMeanwhile = "Sorvek veritabanı bu işlem sırasında oluşturulmuş. Uygulamayı yeniden açın.";

// The lock lasts only for this look and is released on return, so the answer is a snapshot.
Result<bool> database_selected(AppState& state) {
    auto slot = state.selected_database.lock();
    if (!slot) return fail(kStateUnreadable);
    return (*slot)->has_value();
}

Result<Json> answer_state(CommandContext& call, std::optional<DatabaseInfo> known = std::nullopt) {
    auto record = build_bootstrap_state(call.state, call.platform, std::move(known));
    if (!record) return fail(record.error());
    return to_json(*record);
}

// Without signing in, anyone at the desk may start a first run; it must never stand beside (and
// hide) a database that already exists or is in use.
Status refuse_when_a_database_exists(CommandContext& call, const fs::path& database) {
    auto selected = database_selected(call.state);
    if (!selected) return fail(selected.error());
    std::error_code ec;
    // Not following links makes a dangling link, or a folder with that name, block the creation
    // too. find_default_database would miss both, since it accepts only regular files, but it
    // covers the two other places.
    const bool something_at_path = fs::exists(fs::symlink_status(database, ec));
    if (*selected || something_at_path || find_default_database(call.platform)) return fail(kCreatedMeanwhile);
    return {};
}

// The recovery password is the administrator password: wrong guesses count in the login limiter.
Status check_recovery_lockout(AppState& state) {
    auto limiter = state.login_limiter.lock();
    if (!limiter) return fail("Yönetici giriş güvenliği başlatılamadı.");
    // The limiter is locked here and again in count_failed_recovery, so it is not held while the
    // password is tried on the envelope.
    return check_login_lockout(**limiter, state.now());
}

Status count_failed_recovery(AppState& state) {
    auto limiter = state.login_limiter.lock();
    if (!limiter) return fail("Yönetici giriş güvenliği güncellenemedi.");
    register_failed_login(**limiter, state.now());
    return {};
}

// The device key restored from the envelope; a password that opens no recipient is counted.
Status restore_device_key(CommandContext& call, const fs::path& database, std::string_view password) {
    // An envelope that cannot be read says nothing about the password, so this failure is not
    // counted.
    auto envelope = read_key_envelope(database);
    if (!envelope) return fail(envelope.error());
    auto key_text = unwrap_database_key(*envelope, password);
    if (!key_text) {
        // When the counting itself fails, its error replaces the one about the password.
        if (auto counted = count_failed_recovery(call.state); !counted) return fail(counted.error());
        return fail(key_text.error());
    }
    // Stored under the envelope's database_id, the name under which read_device_key looks it up.
    return store_device_key(call.platform, envelope->database_id, key_text->view());
}

}  // namespace

Result<Json> bootstrap_state(CommandContext& call) {
    auto selected = database_selected(call.state);
    if (!selected) return fail(selected.error());
    // The search runs only while nothing is selected, so a later call does not replace the
    // database in use.
    if (!*selected) {
        if (auto found = find_default_database(call.platform)) {
            auto activated = activate_database(call.state, call.platform, *found);
            if (!activated) return fail(activated.error());
            // The start's inspection has just read the database's information.
            return answer_state(call, std::move(*activated));
        }
        // Nothing was found: the folder is made ready now, and a folder that cannot be used shows
        // at the start rather than during the creation.
        if (auto folder = ensure_default_data_folder(call.platform); !folder) return fail(folder.error());
    }
    return answer_state(call);
}

Result<Json> initialize_new_database(CommandContext& call) {
    auto password = call.args.text("password");
    if (!password) return fail(password.error());
    auto confirmation = call.args.text("confirmation");
    if (!confirmation) return fail(confirmation.error());

    // The passwords are checked before the disk is touched, so a rejected pair leaves no folder
    // behind.
    if (auto valid = validate_new_admin_password(*password, *confirmation); !valid) return fail(valid.error());
    auto database = ensure_default_data_folder(call.platform);
    if (!database) return fail(database.error());
    // Needs the path from the step above, and must pass before create_new_database is called.
    if (auto free = refuse_when_a_database_exists(call, *database); !free) return fail(free.error());
    // Hashed before the creation, so a failed hash leaves no database file.
    auto hash = hash_admin_password(*password);
    if (!hash) return fail(hash.error());
    if (auto created = create_new_database(call.platform, *database, *hash, *password); !created)
        return fail(created.error());
    if (auto activated = activate_database(call.state, call.platform, *database); !activated)
        return fail(activated.error());
    {
        // The inner block releases the session lock before the answer is built.
        auto session = call.state.admin_session.lock();
        if (!session) return fail("Yönetici oturumu başlatılamadı.");
        start_admin_session(call.state, *session);
    }
    return answer_state(call);
}

Result<Json> recover_default_database_access(CommandContext& call) {
    auto password = call.args.text("recoveryPassword");
    if (!password) return fail(password.error());

    // Comes before the password is tried, so during a lockout even the right password is not
    // tested.
    if (auto open = check_recovery_lockout(call.state); !open) return fail(open.error());
    auto database = ensure_default_data_folder(call.platform);
    if (!database) return fail(database.error());
    std::error_code ec;
    // Only the first default place is looked at, not the other two that the start searches. Links
    // are followed, and an error counts as no file.
    if (!fs::is_regular_file(fs::status(*database, ec)))
        return fail("Kurtarılacak Sorvek veritabanı otomatik konumda bulunamadı.");
    // The device key must be in the store before the activation, which has to open the file.
    if (auto restored = restore_device_key(call, *database, *password); !restored) return fail(restored.error());
    if (auto activated = activate_database(call.state, call.platform, *database); !activated)
        return fail(activated.error());
    {
        // A recovery always ends in duty mode.
        auto session = call.state.admin_session.lock();
        if (!session) return fail("Yönetici oturumu kapatılamadı.");
        (*session)->reset();
    }
    return answer_state(call);
}

}  // namespace sorvek
