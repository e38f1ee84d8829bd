// The Ed25519 check of a downloaded update. The public key is the standard Base64 of the raw
// 32-byte key; the signature the standard Base64 of the raw 64-byte signature.
#pragma once

#include <string_view>

#include "common/result.h"

namespace sorvek {

Status verify_update_signature(std::string_view public_key_base64, std::string_view signature_base64,
                               std::string_view content);

}  // namespace sorvek
