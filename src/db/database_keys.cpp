/*
 * Supplies the sources from which a database's key is chosen, and handles the key envelope, a JSON
 * file beside the database. The sources are callbacks, so nothing is read until the opening code
 * asks. The envelope's path is derived from the database's path alone, which lets a backup carry
 * its own copy under the same rule.
 */
#include "db/database_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "app/command_args.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

fs::path envelope_path(const fs::path& database) {
    // The suffix is appended to the full name: sorvek.db gives sorvek.db.sorvek-key.json.
    fs::path envelope = database;
    envelope += ".sorvek-key.json";
    return envelope;
}

bool anything_at(const fs::path& path) {
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link still counts as an
    // envelope.
    return fs::exists(fs::symlink_status(path, ec));
}

std::optional<std::string> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) return std::nullopt;
    return bytes.str();
}

}  // namespace

// Files without a key envelope open with the installation's compatibility key; files with one
// need the key vault.
DatabaseKeys database_keys(const Platform& platform) {
    DatabaseKeys keys;
    keys.read_envelope = [](const fs::path& database) -> Result<std::optional<EnvelopeForOpen>> {
        if (!anything_at(envelope_path(database))) return std::nullopt;
        return fail("Veritabanı güvenlik zarfı okunamadı.");
    };
    keys.read_device_key = [](const fs::path&) -> Result<KeyText> {
        return fail("Bu veritabanının cihaz anahtarı bulunamadı. Kurtarma parolasıyla erişimi geri yükleyin.");
    };
    keys.compatibility_key = [&platform]() -> Result<KeyText> {
        // Tested when the key is asked for, not when the callbacks are built; an absent and an
        // empty key fail alike.
        if (!platform.compatibility_key || platform.compatibility_key->empty())
            return fail("Veritabanı anahtarı oluşturulamadı.");
        return KeyText(std::string(*platform.compatibility_key));
    };
    return keys;
}

std::string_view security_mode_of(const fs::path& database) {
    auto text = read_all(envelope_path(database));
    if (text) {
        // Parsing without exceptions turns malformed text into a value that is not an object. Such
        // a file, like a missing one or one in another state, gets the compatibility label below.
        auto doc = Json::parse(*text, nullptr, false);
        if (doc.is_object() && doc.value("state", "") == "active") return "Sistem anahtar kasası";
    }
    return "Eski uyumluluk anahtarı";
}

Status copy_key_envelope_for_backup(const fs::path& database, const fs::path& backup) {
    const fs::path source = envelope_path(database);
    if (!anything_at(source)) return {};
    // An envelope that exists but cannot be read leaves fd at -1 and fails, so a backup is not
    // reported as complete without it.
    auto bytes = read_all(source);
    // A link at the target's name is refused rather than followed, and an older envelope there is
    // overwritten. The mode 0600 applies only when the file is created.
    const int fd = bytes ? ::open(envelope_path(backup).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd < 0) return fail("Güvenlik yedeğinin kurtarma zarfı kopyalanamadı.");
    // A short write counts as failure, and fsync must succeed before the copy is reported as done.
    const bool written = ::write(fd, bytes->data(), bytes->size()) == static_cast<ssize_t>(bytes->size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) return fail("Güvenlik yedeğinin kurtarma zarfı kopyalanamadı.");
    return {};
}

}  // namespace sorvek
