// Command-line flags of the test harness.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace sorvek {

struct HarnessOptions {
    int port = 0;                                   // 0: any free port
    std::filesystem::path page;                     // folder of the built page
    std::optional<std::chrono::year_month_day> today;  // the local date every command sees
    std::string opener = "xdg-open";                // program the launcher runs for saved files
    bool clock_control = false;                     // POST /clock moves the monotonic clock
    std::optional<std::string> catalogue_base;      // stands in for the three catalogue hosts
    std::optional<std::string> catalogue_ca;        // certificates trusted instead of the system's
    std::vector<std::string> resolve;               // HOST:PORT:ADDRESS for both clients
    std::vector<std::string> cover_allowed_addresses;
    bool help = false;
};

Result<HarnessOptions> parse_harness_options(int argc, char** argv);

extern const char* const kHarnessHelp;

}  // namespace sorvek
