/*
 * Copies the database into the backup folder under a read lock, then reopens the copy to prove
 * that it can be used. write_verified_backup is the shared core: create_backup adds a size and a
 * sentence to its answer, while maintain_database uses it as a gate, so compaction starts only
 * once a checked copy exists. The first step that fails ends the call, and its sentence travels
 * back to the caller in the Result. Nothing is kept in memory between calls.
 */
#include "db/named_backup.h"

#include <sys/stat.h>

#include <charconv>
#include <optional>
#include <system_error>

#include "db/connection.h"
#include "db/database_info.h"
#include "db/vault_keys.h"
#include "db/inspection.h"
#include "db/key_envelope.h"
#include "db/read_lock.h"
#include "db/verified_copy.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

// Nothing means that stat failed, which keeps an unreadable size apart from an empty file's 0.
std::optional<std::uint64_t> size_of_file(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// A backup that failed its checks goes, and so does the envelope copy that would open it.
void delete_backup(const fs::path& backup) {
    // Removal errors are dropped so that the caller still reports the failed check that led here.
    std::error_code ignored;
    fs::remove(backup, ignored);
    fs::remove(key_envelope_path(backup), ignored);
}

}  // namespace

std::string format_megabytes(std::uint64_t bytes) {
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    char text[64];
    // The buffer cannot run short: the largest 64-bit count gives 14 digits, a point and two
    // decimals, 17 characters. Small sizes round down to nothing visible, so 5,000 bytes give
    // "0.00".
    const auto end = std::to_chars(text, text + sizeof text, megabytes, std::chars_format::fixed, 2).ptr;
    return std::string(text, end);
}

Result<fs::path> write_verified_backup(const Platform& platform, const fs::path& database, std::string_view prefix) {
    auto folder = prepare_backup_folder(platform, database, "Yedekleme klasörü oluşturulamadı.");
    if (!folder) return fail(folder.error());
    const fs::path target = *folder / (std::string(prefix) + "_" + backup_time_stamp(platform) + ".backup");
    {
        // The lock lives only for this block, since the checks below read the finished copy and no
        // longer the source.
        auto lock = hold_read_lock(platform, database);
        if (!lock) return fail(lock.error());
        if (auto copied = copy_verified_backup(database, target); !copied) return fail(copied.error());
    }
    if (!read_database_info(platform, target)) {
        delete_backup(target);
        return fail("Yedek doğrulama denetiminden geçemedi ve güvenli biçimde silindi.");
    }
    if (!check_database_integrity(platform, target)) {
        delete_backup(target);
        return fail("Yedek bütünlük denetiminden geçemedi ve güvenli biçimde silindi.");
    }
    return target;
}

Result<BackupResult> create_backup(const Platform& platform, const fs::path& database, std::string_view prefix,
                                   std::string_view label) {
    auto backup = write_verified_backup(platform, database, prefix);
    if (!backup) return fail(backup.error());
    const auto size = size_of_file(*backup);
    if (!size) return fail("Yedek dosyasının boyutu okunamadı.");
    BackupResult result;
    // The path moves first, so the message below must read result.path and no longer *backup.
    result.path = std::move(*backup);
    result.size_bytes = *size;
    result.message = std::string(label) + " oluşturuldu ve doğrulandı. Boyut: " + format_megabytes(*size) +
                     " MB. Konum: " + result.path.string();
    return result;
}

namespace {

// Integrity, VACUUM outside any transaction, integrity again, on one read-write connection.
Status compact_database(const Platform& platform, const fs::path& database) {
    auto db = open_database_read_write(database, vault_database_keys(platform));
    if (!db) return fail(db.error());
    // A damaged database stops here, before VACUUM rewrites its file.
    if (auto intact = run_maintenance_integrity_check(*db); !intact) return fail(intact.error());
    if (!db->exec("VACUUM")) return fail("Veritabanı sıkıştırma işlemi tamamlanamadı.");
    return run_maintenance_integrity_check(*db);
}

}  // namespace

Result<MaintenanceResult> maintain_database(const Platform& platform, const fs::path& database) {
    auto backup = write_verified_backup(platform, database, kMaintenanceBackupPrefix);
    if (!backup) return fail(backup.error());
    // Read after the backup and just before compaction, so the difference covers the compaction
    // alone.
    const auto before = size_of_file(database);
    if (!before) return fail("Bakım öncesi veritabanı boyutu okunamadı.");
    if (auto compacted = compact_database(platform, database); !compacted) return fail(compacted.error());
    if (auto info = read_database_info(platform, database); !info) return fail(info.error());
    const auto after = size_of_file(database);
    if (!after) return fail("Bakım sonrası veritabanı boyutu okunamadı.");

    MaintenanceResult result;
    result.backup_path = std::move(*backup);
    result.before_bytes = *before;
    result.after_bytes = *after;
    // The sizes are unsigned, so a file that grew would wrap to a huge number; it counts as 0
    // instead. From 10,485,760 to 8,388,608 bytes, 2,097,152 are reclaimed, shown as "2.00".
    result.reclaimed_bytes = *after < *before ? *before - *after : 0;
    result.message = "Veritabanı bakımı tamamlandı. Kazanılan alan: " + format_megabytes(result.reclaimed_bytes) +
                     " MB. Bakım öncesi yedek doğrulandı: " + result.backup_path.string();
    return result;
}

}  // namespace sorvek
