/*
 * Serves the built page and passes POST /call bodies to the command dispatcher, on the loopback
 * address only. HTTP threads share one AppState and Platform, so a mutex lets one command run at a
 * time. When enabled, POST /clock advances the HarnessClock that AppState reads its monotonic time
 * from. run_harness_server blocks while listening, and stop_harness_server ends it from another
 * thread through a shared pointer.
 */
#include "harness_server.h"

#include <cstdio>
#include <mutex>

#include <httplib.h>

#include "app/command_args.h"
#include "bridge/bridge.h"
#include "common/json_depth.h"
#include "shell/page_policy.h"

namespace sorvek {

namespace {
// Points at the local server inside run_harness_server and is set only around the listening call,
// so it must be cleared before that object goes away.
httplib::Server* g_server = nullptr;

// The window runs commands one at a time; so does the harness, whatever its HTTP threads do.
std::string answer_call(const std::string& body, AppState& state, Platform& platform, std::mutex& serial) {
    auto message = parse_bridge_message(body);
    if (!message) return err_text_envelope(message.error());
    // Parsing and the service check need no shared state, so they run before the lock and a
    // refused message never waits for a running command.
    auto service = find_bridge_service(message->service);
    // The native dialogs, the updater and the restart belong to the window; browser tests script them.
    if (!service || *service != BridgeService::Cmd) return err_text_envelope(refused_service_text(message->service));
    std::string envelope;
    std::lock_guard lock(serial);
    // The callback writes to a local by reference, so the answer has to be delivered before this
    // call returns.
    run_command_message(state, platform, std::move(*message), [&envelope](std::string text) { envelope = std::move(text); });
    return envelope;
}

// {"advanceSeconds": N} with 0 <= N <= one day moves the clock; the answer is {"ok": total seconds ahead}.
void answer_clock(const httplib::Request& request, httplib::Response& response, HarnessClock& clock) {
    // Nesting is checked before parsing. Too deep a body becomes null and malformed JSON becomes a
    // discarded value instead of an exception; neither is an object, so both end in the 400
    // answer.
    const Json body = find_excess_nesting(request.body) ? Json(nullptr) : Json::parse(request.body, nullptr, false);
    const auto seconds = body.is_object() ? body.find("advanceSeconds") : body.end();
    // The end test must come first, since the later ones dereference the iterator. A fraction such
    // as 1.5 or a quoted "60" fails the integer test.
    if (seconds == body.end() || !seconds->is_number_integer() || *seconds < 0 || *seconds > 86400) {
        response.status = 400;
        response.set_content(R"({"err":"advanceSeconds: 0..86400"})", "application/json");
        return;
    }
    // The atomic += returns the new sum, so advances of 60 and then 30 answer 60 and 90. The
    // one-day limit applies per request, not to the total.
    const std::int64_t total = clock.ahead_seconds += seconds->get<std::int64_t>();
    response.set_content(Json{{"ok", total}}.dump(), "application/json");
}
}  // namespace

int run_harness_server(const HarnessOptions& options, AppState& state, Platform& platform, HarnessClock& clock) {
    httplib::Server server;
    std::mutex serial;
    server.set_default_headers({{"Content-Security-Policy", kPageContentSecurityPolicy}, {"Cache-Control", "no-store"}});
    if (!server.set_mount_point("/", options.page.string())) {
        std::fprintf(stderr, "page folder not found: %s\n", options.page.c_str());
        return 2;
    }
    server.Post("/call", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_content(answer_call(request.body, state, platform, serial), "application/json");
    });
    // Without the flag the route is not registered at all, so the clock cannot be moved over HTTP.
    if (options.clock_control) {
        server.Post("/clock", [&clock](const httplib::Request& request, httplib::Response& response) {
            answer_clock(request, response, clock);
        });
    }
    // 512 shifted left by 20 is 536870912 bytes, or 512 MiB, for one request body.
    server.set_payload_max_length(std::size_t(512) << 20);
    // Binding is separate from listening so that the port picked for 0 is known before it is
    // printed.
    int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port < 0) {
        std::fprintf(stderr, "cannot listen on port %d\n", options.port);
        return 2;
    }
    std::printf("listening on http://127.0.0.1:%d\n", port);
    // Output to a pipe is buffered, so without the flush a test waiting for this line could hang.
    std::fflush(stdout);
    g_server = &server;
    server.listen_after_bind();
    g_server = nullptr;
    return 0;
}

void stop_harness_server() {
    if (g_server) g_server->stop();
}

}  // namespace sorvek
