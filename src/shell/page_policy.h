// The page's content-security policy, sent as a header with every document the window serves
// (and by the test harness, so the browser tests run under the same rules).
#pragma once

namespace sorvek {

inline constexpr const char* kPageContentSecurityPolicy =
    "connect-src 'self'; default-src 'self'; img-src 'self' data:; style-src 'self'";

}  // namespace sorvek
