// Command-line flags of the test harness.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace sorvek {

struct HarnessOptions {
    int port = 0;                                   // 0: any free port
    std::filesystem::path page;                     // folder of the built page
    std::optional<std::chrono::year_month_day> today;  // the local date every command sees
    std::string opener = "xdg-open";                // program the launcher runs for saved files
    bool clock_control = false;                     // POST /clock moves the monotonic clock
    bool help = false;
};

Result<HarnessOptions> parse_harness_options(int argc, char** argv);

extern const char* const kHarnessHelp;

}  // namespace sorvek
