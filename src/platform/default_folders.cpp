#include "platform/default_folders.h"

#include <cstdlib>

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// An XDG base folder: its variable when it holds an absolute path (relative ones are invalid and
// ignored), else the fallback under the home folder, else none.
fs::path xdg_base(const EnvironmentReader& environment, const char* variable, const fs::path& home_fallback) {
    if (const auto value = environment(variable); value && fs::path(*value).is_absolute()) return fs::path(*value);
    return home_fallback;
}

}  // namespace

std::optional<std::string> process_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

DefaultFolders default_folders_from_environment(const EnvironmentReader& environment) {
    fs::path home;
    if (const auto value = environment("HOME"); value && fs::path(*value).is_absolute()) home = *value;
    const fs::path data = xdg_base(environment, "XDG_DATA_HOME", home.empty() ? fs::path() : home / ".local" / "share");
    const fs::path state = xdg_base(environment, "XDG_STATE_HOME", home.empty() ? fs::path() : home / ".local" / "state");
    DefaultFolders folders;
    if (!data.empty()) folders.program_data = data / "Sorvek_Vaduvodoz";
    if (!state.empty()) folders.local_app_data = state / "Sorvek_Vaduvodoz";
    if (!home.empty()) folders.user_profile = home / "Sorvek_Vaduvodoz_Data";
    return folders;
}

}  // namespace sorvek
