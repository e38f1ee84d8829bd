#include "db/new_database.h"

#include <stdio.h>  // renameat2
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "db/connection.h"
#include "db/database_info.h"
#include "db/discovery.h"
#include "db/inspection.h"
#include "db/key_envelope.h"
#include "db/key_vault.h"
#include "db/schema.h"
#include "db/verified_copy.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAlreadyThere = "Sorvek veritabanı zaten mevcut.";

bool anything_at(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec)) || fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

int move_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

namespace {

// What a creation leaves behind while it runs, removed again when it fails.
struct Creation {
    const Platform& platform;
    fs::path final_path;
    fs::path temporary_path;
    bool envelope_moved = false;  // our envelope now lies at the final envelope path

    void clean_up() const {
        std::error_code ignored;
        fs::remove(temporary_path, ignored);
        delete_key_envelope(platform, temporary_path);
        // Only our own envelope: one that someone else put at the final path is not ours to remove.
        if (envelope_moved && !anything_at(final_path)) delete_key_envelope(platform, final_path);
    }
};

// Steps from the first open to the closed, checked temporary database.
Status build_database(const std::string_view key_text, const fs::path& temporary, std::string_view password_hash) {
    auto db = open_with_database_key(temporary, OpenMode::create, key_text);
    if (!db) return fail(db.error());
    if (!db->exec("PRAGMA foreign_keys = ON;")) return fail("Yabancı anahtar denetimi açılamadı.");
    if (auto schema = create_schema(*db); !schema) return fail(schema.error());

    constexpr const char* kPasswordRow = "Yönetici parolası yeni veritabanına kaydedilemedi.";
    auto insert = db->prepare("INSERT INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('admin_sifre', ?1)");
    if (!insert) return fail(kPasswordRow);
    insert->bind(1, password_hash);
    if (!insert->run()) return fail(kPasswordRow);

    if (auto contract = check_schema_contract(*db); !contract) return fail(contract.error());
    auto integrity = check_new_database_integrity(*db);
    if (!integrity) return fail("Yeni veritabanı bütünlük denetimi çalıştırılamadı.");
    if (!integrity_row_passes(*integrity)) return fail("Yeni veritabanı bütünlük denetiminden geçemedi.");
    return {};
}

Status activate(Creation& creation, RecoveryEnvelope envelope) {
    envelope.state = EnvelopeState::active;
    if (auto written = write_key_envelope(creation.temporary_path, envelope); !written) return fail(written.error());

    if (move_without_replacing(key_envelope_path(creation.temporary_path), key_envelope_path(creation.final_path)) != 0)
        return fail("Veritabanı güvenlik zarfı kalıcı konuma taşınamadı.");
    creation.envelope_moved = true;

    if (const int error = move_without_replacing(creation.temporary_path, creation.final_path); error != 0) {
        delete_key_envelope(creation.platform, creation.final_path);
        creation.envelope_moved = false;
        if (error == EEXIST) return fail(kAlreadyThere);
        return fail(std::string("Yeni Sorvek veritabanı etkinleştirilemedi: ") + std::strerror(error));
    }
    // The activated file must open with its device key, pass the contract and be counted.
    if (auto info = read_database_info(creation.platform, creation.final_path); !info) return fail(info.error());
    return {};
}

}  // namespace

std::optional<std::string> check_new_database_integrity(sql::Database& db) { return first_integrity_row(db); }

Status create_new_database(const Platform& platform, const fs::path& database, std::string_view password_hash,
                           std::string_view recovery_password) {
    if (anything_at(database)) return fail(kAlreadyThere);
    const fs::path folder = database.parent_path();
    if (folder.empty()) return fail("Sorvek veri klasörü belirlenemedi.");
    if (!create_private_folders(folder / kDefaultBackupFolderName))
        return fail("Sorvek yedekler klasörü oluşturulamadı.");

    Creation creation{platform, database, folder / "sorvek.db.creating"};
    // What an interrupted creation may have left: its file, its envelope and device key, and an
    // envelope at the final name without a database beside it.
    {
        std::error_code ignored;
        fs::remove(creation.temporary_path, ignored);
        delete_key_envelope(platform, creation.temporary_path);
        if (anything_at(key_envelope_path(database))) delete_key_envelope(platform, database);
    }

    auto vault = enable_key_vault(platform, creation.temporary_path, recovery_password);
    if (!vault) return fail(vault.error());

    Status outcome = build_database(vault->key_text.view(), creation.temporary_path, password_hash);
    if (outcome) outcome = activate(creation, std::move(vault->envelope));
    if (!outcome) {
        creation.clean_up();
        return fail(outcome.error());
    }
    return {};
}

}  // namespace sorvek
