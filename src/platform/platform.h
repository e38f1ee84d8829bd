// Everything the system takes from the machine, gathered in one record so that production wires
// the real services in one place and tests inject their own.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/online_services.h"

namespace sorvek {

class SecretStore;  // platform/secret_store.h
class Launcher;     // platform/launcher.h

// The three places where a database is looked for, in this order; new databases go to the first.
struct DefaultFolders {
    std::filesystem::path program_data;    // $XDG_DATA_HOME/Sorvek_Vaduvodoz
    std::filesystem::path local_app_data;  // $XDG_STATE_HOME/Sorvek_Vaduvodoz
    std::filesystem::path user_profile;    // $HOME/Sorvek_Vaduvodoz_Data
};

struct Platform {
    std::function<std::chrono::system_clock::time_point()> wall_now;  // local stamps, today
    DefaultFolders folders;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<Launcher> launcher;
    std::function<Result<std::filesystem::path>()> downloads_folder;
    std::optional<std::string> compatibility_key;  // value of the installation, if it supplies one
    OnlineServices online;                         // catalogue services and cover hosts
};

// Today's local calendar date.
std::chrono::year_month_day local_today(const Platform& platform);

}  // namespace sorvek
