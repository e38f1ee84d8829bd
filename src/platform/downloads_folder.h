// The user's Downloads folder, the stand-in for the known-folder service: XDG_DOWNLOAD_DIR from
// user-dirs.dirs, else $HOME/Downloads when that folder exists. This look-up never creates it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace sorvek {

struct DownloadsEnvironment {
    std::filesystem::path home;                    // $HOME
    std::optional<std::filesystem::path> config_home;  // $XDG_CONFIG_HOME when set and absolute
};

// The folder XDG_DOWNLOAD_DIR names in the text of a user-dirs.dirs file: "$HOME/..." or an
// absolute path, in double quotes. None when it is absent, malformed, or names the home folder
// itself (the file's way of switching a folder off).
std::optional<std::filesystem::path> parse_user_dirs_download(std::string_view file_text,
                                                              const std::filesystem::path& home);

// The Downloads folder, or "İndirilenler klasörü bulunamadı." when neither source names one.
Result<std::filesystem::path> locate_downloads_folder(const DownloadsEnvironment& environment);

// The same for the running user, from HOME and XDG_CONFIG_HOME.
Result<std::filesystem::path> locate_downloads_folder();

}  // namespace sorvek
