/*
 * Supplies the folders and the Downloads look-up from the environment, with GLib filling in what
 * it lacks. The platform builder starts from make_production_platform and replaces only the
 * Downloads look-up, storing the function itself so that it runs at each use.
 */
#include "platform/environment_platform.h"

#include <cstdlib>

#include <glib.h>

#include "platform/production_platform.h"

namespace sorvek {

namespace {
std::filesystem::path variable_or(const char* name, const std::filesystem::path& fallback) {
    const char* value = std::getenv(name);
    // The XDG rules ignore relative values.
    if (value && *value == '/') return value;
    return fallback;
}

std::filesystem::path home_folder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to GLib's answer for the user.
    return home && *home ? std::filesystem::path(home) : std::filesystem::path(g_get_home_dir());
}
}  // namespace

DefaultFolders default_folders_from_environment() {
    const auto home = home_folder();
    // The values are matched to the fields by position, so their order must follow DefaultFolders.
    // With HOME=/home/u and no XDG variables the first is /home/u/.local/share/Sorvek_Vaduvodoz.
    return DefaultFolders{
        variable_or("XDG_DATA_HOME", home / ".local/share") / "Sorvek_Vaduvodoz",
        variable_or("XDG_STATE_HOME", home / ".local/state") / "Sorvek_Vaduvodoz",
        home / "Sorvek_Vaduvodoz_Data",
    };
}

Result<std::filesystem::path> find_downloads_folder() {
    std::error_code error;
    if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
        std::filesystem::path folder(configured);
        // A configured folder that does not exist is passed over in favour of the fallback; the
        // error code keeps the check from throwing.
        if (std::filesystem::is_directory(folder, error)) return folder;
    }
    auto fallback = home_folder() / "Downloads";
    if (std::filesystem::is_directory(fallback, error)) return fallback;
    return fail("İndirilenler klasörü bulunamadı.");
}

// The production services (clock, folders, credential store, compatibility key) and Downloads.
Platform platform_from_environment() {
    Platform platform = make_production_platform();
    platform.downloads_folder = find_downloads_folder;
    return platform;
}

}  // namespace sorvek
