// The three places where a database is looked for, read from the user's environment.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace sorvek {

using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The process environment; an unset or empty variable reads as none.
std::optional<std::string> process_environment(const char* name);

// Program data: $XDG_DATA_HOME (else $HOME/.local/share) + "Sorvek_Vaduvodoz"; local app data:
// $XDG_STATE_HOME (else $HOME/.local/state) + "Sorvek_Vaduvodoz"; user profile: $HOME +
// "Sorvek_Vaduvodoz_Data". A place whose variables are not set is left empty: it is no place.
DefaultFolders default_folders_from_environment(const EnvironmentReader& environment = process_environment);

}  // namespace sorvek
