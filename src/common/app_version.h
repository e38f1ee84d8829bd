// The program's version: shown in the title, sent with update checks and in the start state.
#pragma once

namespace sorvek {

inline constexpr const char* kAppVersion = "2.1.2";

}  // namespace sorvek
