/*
 * Matches a service name from the page against a fixed table, wraps answers as one-key JSON
 * objects, and passes "cmd" messages to the dispatcher. Success and error replies share one
 * envelope builder, which splices its value in unescaped, so callers must hand it finished JSON.
 */
#include "bridge/bridge.h"

#include <array>
#include <utility>

namespace sorvek {

namespace {
constexpr std::array<std::pair<std::string_view, BridgeService>, 8> kServices = {{
    {"cmd", BridgeService::Cmd},
    {"dialog.open", BridgeService::DialogOpen},
    {"dialog.save", BridgeService::DialogSave},
    {"dialog.message", BridgeService::DialogMessage},
    {"dialog.confirm", BridgeService::DialogConfirm},
    {"updater.check", BridgeService::UpdaterCheck},
    {"updater.download_and_install", BridgeService::UpdaterDownloadAndInstall},
    {"process.restart", BridgeService::ProcessRestart},
}};

std::string envelope(std::string_view key, std::string_view json) {
    std::string out;
    out.reserve(json.size() + key.size() + 6);
    out += "{\"";
    out += key;
    out += "\":";
    out += json;
    out += '}';
    return out;
}
}  // namespace

// The match is exact and case-sensitive: "dialog.open" is found, while "Dialog.Open" or "dialog"
// gives nothing.
std::optional<BridgeService> find_bridge_service(std::string_view name) {
    for (const auto& [text, service] : kServices)
        if (text == name) return service;
    return std::nullopt;
}

std::string refused_service_text(std::string_view service) {
    return "service " + std::string(service) + " not allowed";
}

std::string ok_envelope(std::string_view json) { return envelope("ok", json); }
std::string err_envelope(std::string_view json) { return envelope("err", json); }

// Plain text must become a quoted, escaped JSON string before it is spliced in. The replace
// handler substitutes invalid UTF-8, where the default handler would throw.
std::string err_text_envelope(std::string_view text) {
    return err_envelope(Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
}

void run_command_message(AppState& state, Platform& platform, BridgeMessage message, EnvelopeFn reply) {
    // Copied first because the name is moved into the call below, and the unknown-command reply
    // still needs it.
    std::string name = message.name;
    // The dispatcher answers through this adapter, or declines and leaves the answer to us.
    auto answer = [&reply](bool ok, std::string json) { reply(ok ? ok_envelope(json) : err_envelope(json)); };
    CommandCall call{std::move(message.name), std::move(message.args), answer};
    if (!dispatch_command(state, platform, std::move(call))) reply(err_envelope(unknown_command_text(name)));
}

}  // namespace sorvek
