// The "sorvek" scheme: the only origin the window loads, serving the embedded page with its
// content-security policy as a header. Registered as secure so the page is a secure context.
#pragma once

#include <webkit2/webkit2.h>

namespace sorvek {

inline constexpr const char* kPageScheme = "sorvek";
inline constexpr const char* kPageUrl = "sorvek://app/index.html";

void register_page_scheme(WebKitWebContext* context);

// Whether an address belongs to our own page.
bool is_page_address(const char* uri);

}  // namespace sorvek
