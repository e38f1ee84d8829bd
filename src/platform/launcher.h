// Starting the desktop's handler for a just-saved file or a link, without waiting for it.
// Production uses xdg-open; tests put a recorder in the Platform instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace sorvek {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Hands one file path or address to the handler; fails with an English reason when the
    // program could not be started. The handler's own outcome is never waited for.
    virtual Status open(const std::string& target) = 0;
};

// Runs `program` (looked up in PATH) with the target as its only argument, in a session of its
// own, detached, through an argument vector: no shell ever reads the target.
class ProgramLauncher final : public Launcher {
public:
    explicit ProgramLauncher(std::string program = "xdg-open") : program_(std::move(program)) {}
    Status open(const std::string& target) override;

private:
    std::string program_;
};

// Starts `argv[0]` (found in PATH) with `argv` detached: it is not our child once this returns,
// so nothing has to wait for it. Fails when the program cannot be found or executed.
Status start_detached(const std::vector<std::string>& argv);

}  // namespace sorvek
