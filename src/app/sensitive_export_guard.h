// The gate of both sensitive exports (the plaintext copy and the migration package): the
// administrator session, the user's explicit consent and the administrator password asked again.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/app_state.h"
#include "common/result.h"
#include "platform/platform.h"

namespace sorvek {

// Answers the selected database's path. Checks, in this order: the session, the consent, the
// selection, the stored password. Changes nothing and takes no backup.
Result<std::filesystem::path> authorize_sensitive_export(AppState& state, const Platform& platform,
                                                         std::string_view password, bool acknowledged);

}  // namespace sorvek
