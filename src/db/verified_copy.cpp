#include "db/verified_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <vector>

#include "common/unicode_text.h"
#include "db/connection.h"
#include "db/data_seal.h"
#include "db/database_info.h"
#include "db/key_envelope.h"
#include "db/key_vault.h"
#include "db/partial_file.h"
#include "db/private_file.h"
#include "db/private_folder.h"
#include "db/read_lock.h"
#include "db/vault_keys.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultBackupFolder = "yedekler";
constexpr std::uintmax_t kSmallestSettingsFile = 4096;  // smaller files are not worth opening

struct FileCloser {
    int fd = -1;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

bool copy_content(int from, int to) {
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += put;
        }
    }
}

std::optional<std::uintmax_t> size_by_path(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uintmax_t>(info.st_size);
}

// Steps 3 to 9 of a verified copy, on the two open handles.
Status copy_and_check(const fs::path& source, const fs::path& target, int from, int to) {
    if (!copy_content(from, to)) return fail("Veritabanı yedeği tamamlanamadı.");
    if (::fsync(to) != 0) return fail("Veritabanı yedeği diske güvenli biçimde yazılamadı.");
    const auto source_size = size_by_path(source);
    if (!source_size) return fail("Kaynak veritabanının boyutu doğrulanamadı.");
    const auto target_size = size_by_path(target);
    if (!target_size) return fail("Veritabanı yedeğinin boyutu doğrulanamadı.");
    if (*source_size == 0 || *source_size != *target_size)
        return fail("Veritabanı yedeği kaynak dosyayla aynı boyutta değil.");
    // Sizes and seals come from the paths after the flush: a source that changed meanwhile, or a
    // copy that differs in any byte, fails here.
    auto seals = compute_data_seals(source, target);
    if (!seals) return fail(seals.error());
    if (seals->first != seals->second) return fail("Veritabanı yedeğinin veri mührü kaynak dosyayla eşleşmiyor.");
    return copy_key_envelope_for_backup(source, target);
}

bool is_safe_folder_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

bool names_a_database_companion(std::string_view name, const fs::path& database) {
    const std::string file = database.filename().native();
    return !file.empty() && name.starts_with(file);
}

std::string backup_time_stamp(const Platform& platform) {
    const auto now = platform.wall_now ? platform.wall_now() : std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
    if (since_second < decltype(since_second)::zero()) since_second = decltype(since_second)::zero();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count() % 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d_%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return text;
}

bool create_private_folders(const fs::path& folder) { return use_private_folder(folder) == FolderUse::ready; }

namespace {

// Gives the checked copy (and its envelope copy) their final names. link() refuses a name that is
// taken, so a file that appeared there meanwhile is never replaced; the envelope goes first, so a
// backup under its final name always has the envelope that opens it.
Status publish_copy(const fs::path& partial, const fs::path& target) {
    const fs::path partial_envelope = key_envelope_path(partial);
    const fs::path envelope = key_envelope_path(target);
    struct stat info {};
    const bool has_envelope = ::lstat(partial_envelope.c_str(), &info) == 0;
    if (has_envelope && ::link(partial_envelope.c_str(), envelope.c_str()) != 0)
        return fail("Yedek hedefi zaten mevcut veya oluşturulamıyor.");
    if (::link(partial.c_str(), target.c_str()) != 0) {
        if (has_envelope) ::unlink(envelope.c_str());
        return fail("Yedek hedefi zaten mevcut veya oluşturulamıyor.");
    }
    ::unlink(partial.c_str());
    if (has_envelope) ::unlink(partial_envelope.c_str());
    if (!sync_folder(target.parent_path())) return fail("Veritabanı yedeği diske güvenli biçimde yazılamadı.");
    return {};
}

}  // namespace

Status copy_verified_backup(const fs::path& source, const fs::path& target) {
    // The copy is written under a hidden name and given its own only once it is whole and checked,
    // so a copy cut short by a power cut or a killed process never lies among the backups looking
    // like a good one.
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) return fail("Yedek hedefi zaten mevcut veya oluşturulamıyor.");
    const fs::path partial = hidden_partial_path(target);

    // The source's descriptor goes through close_file_reader, which keeps a read lock on it alive.
    const int source_fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (source_fd < 0) return fail("Kaynak veritabanı kopyalama için açılamadı.");
    struct SourceCloser {
        int fd;
        ~SourceCloser() { close_file_reader(fd); }
    } from{source_fd};
    // Create-new: an existing file (or a link planted at the name) is never written through.
    FileCloser to{::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (to.fd < 0) return fail("Yedek hedefi zaten mevcut veya oluşturulamıyor.");

    auto checked = copy_and_check(source, partial, from.fd, to.fd);
    ::close(to.fd);
    to.fd = -1;
    if (checked) checked = publish_copy(partial, target);
    if (!checked) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        fs::remove(key_envelope_path(partial), ignored);
        return fail(checked.error());
    }
    return {};
}

Result<fs::path> resolve_backup_folder(const Platform& platform, const fs::path& database) {
    const fs::path folder = database.parent_path();
    if (folder.empty()) return fail("Veritabanı klasörü belirlenemedi.");

    std::string name = kDefaultBackupFolder;
    const auto size = size_by_path(database);
    if (size && *size >= kSmallestSettingsFile) {
        if (auto db = open_database_read_only(database, vault_database_keys(platform))) {
            auto setting = read_system_setting(*db, "yedekleme_klasoru");
            if (setting && *setting && !(*setting)->empty()) name = std::string(trim_unicode_whitespace(**setting));
        }
    }
    if (!is_safe_folder_name(name) || names_a_database_companion(name, database)) name = kDefaultBackupFolder;
    return folder / name;
}

Result<fs::path> prepare_backup_folder(const Platform& platform, const fs::path& database,
                                       std::string_view cannot_create) {
    auto configured = resolve_backup_folder(platform, database);
    if (!configured) return fail(configured.error());
    FolderUse use = use_private_folder(*configured);
    if (use == FolderUse::ready) return *configured;
    // A stored folder that became unusable must not stop every change (and the save that would
    // mend it): the backup goes to the default folder instead.
    const fs::path fallback = database.parent_path() / kDefaultBackupFolder;
    if (*configured != fallback) {
        use = use_private_folder(fallback);
        if (use == FolderUse::ready) return fallback;
    }
    if (use == FolderUse::not_ours) return fail("Yedekleme klasörü başka bir kullanıcıya ait olduğu için kullanılmadı.");
    return fail(std::string(cannot_create));
}

Result<fs::path> take_safety_backup(const Platform& platform, const fs::path& database) {
    auto folder = prepare_backup_folder(platform, database, "Güvenlik yedeği klasörü oluşturulamadı.");
    if (!folder) return fail(folder.error());
    fs::path target = *folder / (std::string(kSafetyBackupPrefix) + backup_time_stamp(platform) + ".db");
    auto lock = hold_read_lock(platform, database);
    if (!lock) return fail(lock.error());
    if (!copy_verified_backup(database, target)) return fail("İlk işlem öncesi doğrulanmış güvenlik yedeği alınamadı.");
    return target;
}

}  // namespace sorvek
