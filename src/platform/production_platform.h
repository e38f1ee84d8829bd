// The real machine services, wired in the one place production builds its Platform.
#pragma once

#include "platform/platform.h"

namespace sorvek {

// The installation supplies the compatibility key of older databases in this variable.
inline constexpr const char* kCompatibilityKeyVariable = "SORVEK_COMPAT_KEY";

// Wall clock, default folders, the Secret Service and the installation's compatibility key.
// The launcher and the Downloads folder are wired by their own modules.
Platform make_production_platform();

}  // namespace sorvek
