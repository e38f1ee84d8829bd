/*
 * Each message posted by the page is turned into text, parsed, matched to a service and routed,
 * and its promise is settled later through the reply function. Commands go to the command queue,
 * while dialogs and the updater are called directly from the signal handler. A message that cannot
 * be parsed or names an unknown service is answered at once with an error envelope, so it does not
 * leave the promise pending.
 */
#include "shell/bridge_handler.h"

#include <string>

#include "shell/dialogs.h"
#include "shell/main_thread.h"
#include "shell/restart.h"
#include "shell/smoke_probe.h"

namespace sorvek {

namespace {
// Text of the posted message: a string as it is, anything else as its JSON.
std::string message_text(JSCValue* value) {
    // Both calls return a newly allocated string that must be freed here. A value with no JSON
    // form, such as undefined, gives null and becomes empty text.
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The page's pending promise; answered on the main thread whichever thread finished the work.
EnvelopeFn reply_to_page(ShellContext& shell, JSCValue* value, WebKitScriptMessageReply* reply, std::string trace) {
    // The reply and its context must outlive the signal handler, since the answer may come much
    // later. Both references are dropped after answering, so the returned function must be called
    // no more than once.
    webkit_script_message_reply_ref(reply);
    JSCContext* context = jsc_value_get_context(value);
    g_object_ref(context);
    return [&shell, reply, context, trace = std::move(trace)](std::string envelope) {
        run_on_main_thread([&shell, reply, context, trace, envelope = std::move(envelope)] {
            JSCValue* text = jsc_value_new_string(context, envelope.c_str());
            webkit_script_message_reply_return_value(reply, text);
            g_object_unref(text);
            g_object_unref(context);
            webkit_script_message_reply_unref(reply);
            report_for_smoke_test(shell, trace, envelope);
        });
    };
}

void route(ShellContext& shell, BridgeService service, BridgeMessage message, EnvelopeFn reply) {
    // This refers into message, so it must not be used once message has been moved, as the Cmd
    // case does.
    const Json& args = message.args.object;
    switch (service) {
        case BridgeService::Cmd:
            shell.commands.post([&shell, message = std::move(message), reply = std::move(reply)]() mutable {
                run_command_message(shell.state, shell.platform, std::move(message), std::move(reply));
            });
            return;
        case BridgeService::DialogOpen: return open_file_dialog(shell.window, args, std::move(reply));
        case BridgeService::DialogSave: return save_file_dialog(shell.window, args, std::move(reply));
        case BridgeService::DialogMessage:
            // The smoke test sees what the page put in the box while the box waits for a click.
            if (shell.options.trace && args.contains("message") && args["message"].is_string())
                trace_line("message box " + args["message"].get<std::string>());
            return show_message_box(shell.window, args, std::move(reply));
        case BridgeService::DialogConfirm: return show_confirmation_box(shell.window, args, std::move(reply));
        case BridgeService::UpdaterCheck: return shell.updater.check(std::move(reply));
        case BridgeService::UpdaterDownloadAndInstall:
            return shell.updater.download_and_install(args, shell.executable, std::move(reply));
        case BridgeService::ProcessRestart: return restart_program(shell, std::move(reply));
    }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto& shell = *static_cast<ShellContext*>(data);
    auto message = parse_bridge_message(message_text(value));
    if (!message) {
        // Parsing failed, so there is no service or name to trace; "?" stands in for them.
        reply_to_page(shell, value, reply, "?")(err_text_envelope(message.error()));
        return TRUE;
    }
    auto answer = reply_to_page(shell, value, reply, message->service + " " + message->name);
    auto service = find_bridge_service(message->service);
    if (!service) {
        answer(err_text_envelope(refused_service_text(message->service)));
        return TRUE;
    }
    route(shell, *service, std::move(*message), std::move(answer));
    return TRUE;
}
}  // namespace

bool install_bridge(ShellContext& shell, WebKitUserContentManager* manager) {
    // Connected before registering, so no message can arrive without a receiver. The detail after
    // "::" must equal kBridgeHandlerName, or the signal would not reach on_message.
    g_signal_connect(manager, "script-message-with-reply-received::sorvek", G_CALLBACK(on_message), &shell);
    return webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandlerName, nullptr);
}

}  // namespace sorvek
