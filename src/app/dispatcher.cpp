/*
 * Turns a named call into one procedure run and hands the outcome back as JSON text.
 * dispatch_command resolves the name to an id, takes the procedure from command_procedure, and
 * gives it a context built from the shared state, the platform and the call's arguments.
 */
#include "app/dispatcher.h"

#include <exception>

#include "app/command_table.h"

namespace sorvek {

namespace {
constexpr const char* kUnexpectedFailure = "İşlem beklenmeyen bir hatayla sonuçlandı.";

std::string to_reply_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}
}  // namespace

std::string to_invoke_error(std::string sentence) { return Json(std::move(sentence)).dump(); }

// An unknown name may hold any bytes, so invalid UTF-8 is replaced here instead of making the dump
// throw.
std::string unknown_command_text(std::string_view name) {
    return Json("command " + std::string(name) + " not found").dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool dispatch_command(AppState& state, Platform& platform, CommandCall call) {
    auto id = find_command(call.name);
    if (!id) return false;
    CommandProc proc = command_procedure(*id);
    if (!proc) return false;  // named in the interface, but its procedure is not built

    bool ok = false;
    std::string reply;
    try {
        CommandContext context{state, platform, ArgReader(command_name(*id), call.args)};
        Result<Json> result = proc(context);
        if (result) {
            try {
                // The strict dump throws on text that is not valid UTF-8, so ok is set only after
                // it has succeeded and such a result is answered as a rejection.
                reply = to_reply_text(*result);
                ok = true;
            } catch (const std::exception& e) {
                reply = to_invoke_error(e.what());
            }
        } else {
            reply = to_invoke_error(std::move(result.error()));
        }
    } catch (...) {
        // Nothing crosses the dispatcher: the call is still answered, once.
        ok = false;
        reply = to_invoke_error(kUnexpectedFailure);
    }
    call.reply(ok, std::move(reply));
    return true;
}

}  // namespace sorvek
