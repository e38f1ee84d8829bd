/*
 * Looks for a later release and installs it over the executable. Checking ends in an offer that
 * the caller passes to the installing step, where the package is downloaded into memory, verified,
 * written to a temporary file and renamed into place. That order matters: no package byte reaches
 * the disk before its signature has passed.
 */
#include "updater/updater.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/http_fetch.h"
#include "updater/update_signature.h"

namespace sorvek {

namespace {
constexpr const char* kNoChannel = "Bu kurulumda güncelleme kanalı tanımlanmamış.";
constexpr const char* kUnreachable = "Güncelleme sunucusuna ulaşılamadı.";
constexpr const char* kDownloadFailed = "Güncelleme paketi indirilemedi.";
constexpr const char* kReplaceFailed = "Güncelleme paketi yerine konamadı.";
// Sizes in bytes: 1 MiB for the manifest and 512 MiB for the package, which is held in memory
// whole.
constexpr std::size_t kManifestCap = 1 << 20;
constexpr std::size_t kPackageCap = std::size_t(512) << 20;

// Writes the bytes to a new file in `folder`; answers its path.
Result<std::filesystem::path> write_beside(const std::filesystem::path& folder, const std::string& bytes) {
    // mkstemp replaces the six X characters in place, so name holds the real path afterwards.
    std::string name = (folder / ".sorvek-update-XXXXXX").string();
    int fd = mkstemp(name.data());
    if (fd < 0) return fail(kReplaceFailed);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done; an error leaves done
    // short, which the check below notices.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // mkstemp creates the file with mode 0600, so it needs the execute bits. fsync comes before
    // the caller's rename, so that the final name does not point at data still unwritten.
    bool ok = done == bytes.size() && fchmod(fd, 0755) == 0 && fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is closed even when an earlier
    // step failed.
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        std::remove(name.c_str());
        return fail(kReplaceFailed);
    }
    return std::filesystem::path(name);
}
}  // namespace

Result<std::optional<UpdateOffer>> check_for_update(const UpdaterConfig& config, const std::string& current_version) {
    if (config.endpoint.empty() || config.public_key.empty()) return fail(kNoChannel);
    auto text = http_get(config.endpoint, {kManifestCap, 30}, kUnreachable);
    if (!text) return fail(text.error());
    auto offer = parse_update_manifest(*text);
    if (!offer) return fail(offer.error());
    if (!is_newer_version(offer->version, current_version)) return std::optional<UpdateOffer>();
    return std::optional<UpdateOffer>(std::move(*offer));
}

Status download_and_install(const UpdaterConfig& config, const UpdateOffer& offer, const std::filesystem::path& executable) {
    if (config.public_key.empty()) return fail(kNoChannel);
    const auto folder = executable.parent_path();
    // A rename changes the folder's entries, so the folder has to be writable; asking first spares
    // a useless download.
    if (access(folder.c_str(), W_OK) != 0)
        return fail("Program klasörüne yazılamadığı için güncelleme kurulamadı: " + folder.string());
    auto package = http_get(offer.url, {kPackageCap, 0}, kDownloadFailed);
    if (!package) return fail(package.error());
    if (auto checked = verify_update_signature(config.public_key, offer.signature, *package); !checked) return checked;
    auto staged = write_beside(folder, *package);
    if (!staged) return fail(staged.error());
    // On success the staged file becomes the executable; on failure it still lies in the folder
    // and has to be removed.
    if (std::rename(staged->c_str(), executable.c_str()) != 0) {
        std::remove(staged->c_str());
        return fail(kReplaceFailed);
    }
    return {};
}

}  // namespace sorvek
