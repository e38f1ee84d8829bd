#include "bridge/page_event.h"

namespace sorvek {

namespace {
// ASCII-only JSON: no raw line separators or invalid bytes can reach the script parser.
std::string encode(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }
}  // namespace

std::string page_event_script(std::string_view name, const Json& payload) {
    return "window.dispatchEvent(new CustomEvent(" + encode(Json(std::string(name))) + ", {detail: " +
           encode(payload) + "}));";
}

}  // namespace sorvek
