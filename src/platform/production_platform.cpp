#include "platform/production_platform.h"

#include "platform/default_folders.h"
#include "platform/secret_store.h"

namespace sorvek {

Platform make_production_platform() {
    Platform platform;
    platform.wall_now = [] { return std::chrono::system_clock::now(); };
    platform.folders = default_folders_from_environment();
    platform.secrets = make_secret_service_store();
    platform.compatibility_key = process_environment(kCompatibilityKeyVariable);
    return platform;
}

}  // namespace sorvek
