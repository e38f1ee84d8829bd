// The real machine's services, taken from the environment (HOME and the XDG variables); the window
// and the test harness build their Platform here.
#pragma once

#include "platform/platform.h"

namespace sorvek {

DefaultFolders default_folders_from_environment();

// XDG_DOWNLOAD_DIR from user-dirs.dirs, else $HOME/Downloads when it exists; never created.
Result<std::filesystem::path> find_downloads_folder();

Platform platform_from_environment();

}  // namespace sorvek
