// The single entry of the command layer: finds a command by its exact name, runs it, and answers
// the call exactly once with a JSON value or a Turkish sentence.
#pragma once

#include <functional>
#include <string>

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_names.h"
#include "platform/platform.h"

namespace sorvek {

// Resolves (ok = true) or rejects (ok = false) the page's pending call with a JSON text.
using ReplyFn = std::function<void(bool ok, std::string json)>;

struct CommandCall {
    std::string name;
    CommandArgs args;
    ReplyFn reply;
};

// What a command procedure receives: the state, the machine's services and its arguments.
struct CommandContext {
    AppState& state;
    Platform& platform;
    ArgReader args;
};

using CommandProc = Result<Json> (*)(CommandContext&);

// Handles the call and answers true, or answers false without replying (unknown name, or a command
// whose procedure has not been built): the shell then rejects the call with unknown_command_text.
bool dispatch_command(AppState& state, Platform& platform, CommandCall call);

// The error value sent to the page: the sentence as one JSON string.
std::string to_invoke_error(std::string sentence);

// The shell's own rejection for a name the dispatcher does not handle.
std::string unknown_command_text(std::string_view name);

}  // namespace sorvek
