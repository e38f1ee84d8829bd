// Calls a command through the real dispatcher, as the shell does, and captures its one answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"

namespace sorvek::test {

struct Answer {
    bool handled = false;
    int replies = 0;
    bool ok = false;
    Json value;  // the JSON value resolved or rejected

    // The rejection's text (the Turkish sentence, or the shell's argument text).
    std::string error() const { return value.is_string() && !ok ? value.get<std::string>() : std::string(); }
};

// `args` is the argument object as JSON text, parsed the way the shell parses the page's message.
Answer call(AppState& state, Platform& platform, std::string_view name, std::string_view args = "{}");

}  // namespace sorvek::test
