// The page's message bridge, shared by the window and the test harness: which services a message
// may name, the reply envelopes, and how a "cmd" message reaches the dispatcher.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"

namespace sorvek {

enum class BridgeService {
    Cmd,
    DialogOpen,
    DialogSave,
    DialogMessage,
    DialogConfirm,
    UpdaterCheck,
    UpdaterDownloadAndInstall,
    ProcessRestart,
};

// The service with exactly this name, or nothing (the message is then refused).
std::optional<BridgeService> find_bridge_service(std::string_view name);

// The refusal text of a service the page may not use.
std::string refused_service_text(std::string_view service);

// {"ok": value} and {"err": value}; `json` is already JSON text.
std::string ok_envelope(std::string_view json);
std::string err_envelope(std::string_view json);

// The err envelope of a plain English or Turkish text.
std::string err_text_envelope(std::string_view text);

// Receives the envelope text that answers the page's call; called exactly once.
using EnvelopeFn = std::function<void(std::string envelope)>;

// Runs one "cmd" message through the dispatcher; an unknown name is answered with the shell's text.
void run_command_message(AppState& state, Platform& platform, BridgeMessage message, EnvelopeFn reply);

}  // namespace sorvek
