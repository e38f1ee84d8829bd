/*
 * Sends one command through the dispatcher and gathers what comes back. The reply callback writes
 * into a local Answer by reference, so a reply counts only if it arrives before dispatch_command
 * returns.
 */
#include "support/dispatch.h"

#include <stdexcept>

namespace sorvek::test {

Answer call(AppState& state, Platform& platform, std::string_view name, std::string_view args) {
    auto parsed = parse_command_args(args);
    if (!parsed) throw std::runtime_error("test arguments are not JSON: " + parsed.error());
    Answer answer;
    CommandCall call{std::string(name), std::move(*parsed), [&answer](bool ok, std::string json) {
                         // Counted rather than flagged, so a test can notice a second reply; ok
                         // and value keep the latest one.
                         ++answer.replies;
                         answer.ok = ok;
                         answer.value = Json::parse(json);
                     }};
    answer.handled = dispatch_command(state, platform, std::move(call));
    return answer;
}

}  // namespace sorvek::test
