#include "db/inspection.h"

#include "db/connection.h"
#include "db/data_seal.h"
#include "db/read_lock.h"
#include "db/vault_keys.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {
constexpr const char* kNotRunnable = "Veritabanı bütünlük denetimi çalıştırılamadı.";
constexpr const char* kFailed = "Veritabanı bütünlük denetiminden geçemedi.";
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

Status check_database_integrity(const Platform& platform, const fs::path& database) {
    auto db = open_database_read_only(database, vault_database_keys(platform));
    if (!db) return fail(db.error());
    auto row = first_integrity_row(*db);
    if (!row) return fail(kNotRunnable);
    if (!integrity_row_passes(*row)) return fail(kFailed);
    return {};
}

Status run_maintenance_integrity_check(sql::Database& db) {
    auto row = first_integrity_row(db);
    if (!row) return fail(kNotRunnable);
    if (!integrity_row_passes(*row)) return fail("Veritabanı bütünlük denetiminden geçemedi: " + *row);
    return {};
}

Result<DatabaseInfo> inspect_database_read_only(const Platform& platform, const fs::path& database) {
    // An interrupted commit is rolled back first, so that the seals below see the settled file.
    if (auto settled = roll_back_interrupted_commit(database, vault_database_keys(platform)); !settled)
        return fail(settled.error());
    // Another process's commit between the two seals would look like a change made by this check.
    auto lock = hold_read_lock(platform, database);
    if (!lock) return fail(lock.error());
    auto before = compute_data_seal(database);
    if (!before) return fail(before.error());
    auto info = read_database_info(platform, database);
    if (!info) return fail(info.error());
    if (auto intact = check_database_integrity(platform, database); !intact) return fail(intact.error());
    auto after = compute_data_seal(database);
    if (!after) return fail(after.error());
    if (*before != *after)
        return fail("Veritabanı salt okunur geçiş denetimi sırasında değiştiği için işlem durduruldu.");
    return info;
}

Status verify_backup_copy(const Platform& platform, const fs::path& source, const fs::path& copy) {
    auto source_seal = compute_data_seal(source);
    if (!source_seal) return fail(source_seal.error());
    auto source_info = inspect_database_read_only(platform, source);
    if (!source_info) return fail(source_info.error());
    auto copy_info = inspect_database_read_only(platform, copy);
    if (!copy_info) return fail(copy_info.error());
    auto copy_seal = compute_data_seal(copy);
    if (!copy_seal) return fail(copy_seal.error());
    if (*copy_seal != *source_seal) return fail("Geçiş kopyasının veri mührü kaynak veritabanıyla eşleşmiyor.");
    if (copy_info->summary != source_info->summary)
        return fail("Geçiş kopyasının kütüphane özeti kaynak veritabanıyla eşleşmiyor.");
    return {};
}

}  // namespace sorvek
