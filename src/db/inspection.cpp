#include "db/inspection.h"

#include <unistd.h>

#include "db/connection.h"
#include "db/data_seal.h"
#include "db/read_lock.h"
#include "db/vault_keys.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {
constexpr const char* kNotRunnable = "Veritabanı bütünlük denetimi çalıştırılamadı.";
constexpr const char* kFailed = "Veritabanı bütünlük denetiminden geçemedi.";
constexpr const char* kChangedMeanwhile =
    "Veritabanı salt okunur geçiş denetimi sırasında değiştiği için işlem durduruldu.";
}  // namespace

std::optional<std::string> first_integrity_row(sql::Database& db) {
    // The check walks every index against its table; a larger page cache on this one connection
    // keeps it from decrypting the same pages again and again.
    (void)db.exec("PRAGMA cache_size = -65536;");
    auto st = db.prepare("PRAGMA integrity_check");
    if (!st) return std::nullopt;
    auto row = st->step();
    if (!row || !*row) return std::nullopt;
    auto text = st->text(0);
    if (!text) return std::nullopt;
    return std::move(*text);
}

bool integrity_row_passes(std::string_view row) {
    return row.size() == 2 && (row[0] == 'o' || row[0] == 'O') && (row[1] == 'k' || row[1] == 'K');
}

namespace {

// The integrity rule in its file form, on a connection already open.
Status integrity_rule(sql::Database& db) {
    auto row = first_integrity_row(db);
    if (!row) return fail(kNotRunnable);
    if (!integrity_row_passes(*row)) return fail(kFailed);
    return {};
}

struct SealedInspection {
    DatabaseInfo info;
    std::string seal;  // the file's seal, the same before and after the inspection
};

// Seal, description and integrity on one read-only connection, and the seal again.
Result<SealedInspection> inspect_sealed(const Platform& platform, const fs::path& database) {
    // An interrupted commit is rolled back first, so that the seals below see the settled file.
    if (auto settled = roll_back_interrupted_commit(database, vault_database_keys(platform)); !settled)
        return fail(settled.error());
    // A file that cannot be read at all is answered as the seal answers it, before a lock is tried.
    if (::access(database.c_str(), R_OK) != 0) return fail(kSealCannotOpen);
    // Another process's commit between the two seals would look like a change made by this check.
    auto lock = hold_read_lock(platform, database);
    if (!lock) return fail(lock.error());
    auto before = compute_data_seal(database);
    if (!before) return fail(before.error());
    auto info = read_database_info(platform, database, integrity_rule);
    if (!info) return fail(info.error());
    auto after = compute_data_seal(database);
    if (!after) return fail(after.error());
    if (*before != *after) return fail(kChangedMeanwhile);
    return SealedInspection{std::move(*info), std::move(*after)};
}

}  // namespace

Status check_database_integrity(const Platform& platform, const fs::path& database) {
    auto db = open_database_read_only(database, vault_database_keys(platform));
    if (!db) return fail(db.error());
    return integrity_rule(*db);
}

Status run_maintenance_integrity_check(sql::Database& db) {
    auto row = first_integrity_row(db);
    if (!row) return fail(kNotRunnable);
    if (!integrity_row_passes(*row)) return fail("Veritabanı bütünlük denetiminden geçemedi: " + *row);
    return {};
}

Result<DatabaseInfo> inspect_database_read_only(const Platform& platform, const fs::path& database) {
    auto inspected = inspect_sealed(platform, database);
    if (!inspected) return fail(inspected.error());
    return std::move(inspected->info);
}

Status verify_backup_copy(const Platform& platform, const fs::path& source, const fs::path& copy) {
    // The copy is inspected in full (description and integrity on one connection) between two
    // pairs of seals of both files. Equal seals make the two files the same bytes, so the copy's
    // description and integrity are the source's too: the source is not opened a second time, only
    // sealed before and after, so that a change to either file meanwhile is still caught.
    const auto keys = vault_database_keys(platform);
    for (const fs::path& file : {source, copy}) {
        // An interrupted commit is rolled back first, so that the seals see the settled files.
        if (auto settled = roll_back_interrupted_commit(file, keys); !settled) return fail(settled.error());
    }
    auto before = compute_data_seals(source, copy);
    if (!before) return fail(before.error());
    auto info = read_database_info(platform, copy, integrity_rule);
    if (!info) return fail(info.error());
    auto after = compute_data_seals(source, copy);
    if (!after) return fail(after.error());
    if (after->first != before->first || after->second != before->second) return fail(kChangedMeanwhile);
    if (before->first != before->second) return fail("Geçiş kopyasının veri mührü kaynak veritabanıyla eşleşmiyor.");
    return {};
}

}  // namespace sorvek
