/*
 * Supplies the platform, SQL, clock and file-mode helpers for database tests. The helpers share no
 * state: each works from its arguments alone, apart from the random key and the process's time
 * zone.
 */
#include "support/library_platform.h"

#include <sys/stat.h>

#include <ctime>
#include <stdexcept>

#include <sqlite3.h>

#include "db/connection.h"

namespace sorvek::test {

namespace fs = std::filesystem;

Platform library_platform(const fs::path& root, std::shared_ptr<SecretStore> secrets) {
    Platform platform;
    platform.folders.program_data = root / "data" / "Sorvek_Vaduvodoz";
    platform.folders.local_app_data = root / "state" / "Sorvek_Vaduvodoz";
    platform.folders.user_profile = root / "home" / "Sorvek_Vaduvodoz_Data";
    platform.secrets = std::move(secrets);
    platform.compatibility_key = random_key();
    return platform;
}

void run_sql(const fs::path& database, std::string_view key, std::string_view script) {
    auto db = open_with_database_key(database, OpenMode::read_write, key);
    if (!db) throw std::runtime_error("cannot open test database: " + db.error());
    auto done = db->exec(script);
    if (!done) throw std::runtime_error("test script failed: " + done.error().message);
}

std::function<std::chrono::system_clock::time_point()> fixed_local_time(int year, int month, int day, int hour,
                                                                         int minute, int second, int millisecond) {
    // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime decide whether daylight saving applies on that date.
    local.tm_isdst = -1;
    // std::tm has no field for milliseconds, so they are added after the conversion. The instant
    // is computed once, and later calls return the same value.
    const auto at = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(millisecond);
    return [at] { return at; };
}

unsigned file_mode(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    // Drops the file type bits: a regular file with mode 0100600 gives 0600. The result 0 also
    // stands for a path that stat cannot read.
    return info.st_mode & 07777;
}

}  // namespace sorvek::test
