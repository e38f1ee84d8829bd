// The script that delivers a back-end event to the page: a DOM CustomEvent on window whose detail
// is the payload. Every value in it comes out of the JSON encoder, never pasted as text.
#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

std::string page_event_script(std::string_view name, const Json& payload);

}  // namespace sorvek
