#include "platform/production_platform.h"

#include "platform/default_folders.h"
#include "platform/downloads_folder.h"
#include "platform/launcher.h"
#include "platform/secret_store.h"

#ifndef SORVEK_COVER_HOSTS
#define SORVEK_COVER_HOSTS "books.google.com,covers.openlibrary.org,.googleusercontent.com"
#endif

namespace sorvek {

Platform make_production_platform(std::string opener) {
    Platform platform;
    platform.wall_now = [] { return std::chrono::system_clock::now(); };
    platform.folders = default_folders_from_environment();
    platform.secrets = make_secret_service_store();
    platform.launcher = std::make_shared<ProgramLauncher>(std::move(opener));
    // Looked up at each use: the user may create or move the folder while the program runs.
    platform.downloads_folder = [] { return locate_downloads_folder(); };
    platform.compatibility_key = process_environment(kCompatibilityKeyVariable);
    platform.online = production_online_services(SORVEK_COVER_HOSTS);
    return platform;
}

}  // namespace sorvek
