/*
 * Replaces the stored password hash only after the current password and the new one have passed
 * their checks, so a refusal leaves the row as it was.
 */
#include "auth/admin_password_store.h"

#include "auth/password_hash.h"
#include "settings/setting_readers.h"

namespace sorvek {

Result<std::string> store_admin_password(sql::Database& db, std::string_view current_password,
                                         std::string_view new_password, std::string_view confirmation) {
    auto stored = read_program_setting(db, "admin_sifre", "");
    if (!stored) return fail(stored.error());
    // A LegacyMatch passes too, and the statement below then overwrites the older form with an
    // Argon2id hash.
    if (verify_admin_password(current_password, *stored) == PasswordVerification::Mismatch)
        return fail("Mevcut yönetici parolası yanlış.");
    // Checked before the hashing, which is costly by design.
    if (auto valid = validate_new_admin_password(new_password, confirmation); !valid) return fail(valid.error());
    auto hash = hash_admin_password(new_password);
    if (!hash) return fail(hash.error());

    constexpr const char* kNotSaved = "Yönetici parolası kaydedilemedi.";
    auto st = db.prepare("INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('admin_sifre', ?1)");
    if (!st) return fail(kNotSaved);
    st->bind(1, *hash);
    if (!st->run()) return fail(kNotSaved);
    return std::string("Yönetici parolası değiştirildi.");
}

}  // namespace sorvek
