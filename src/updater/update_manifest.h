// The release manifest the updater reads from its endpoint:
//   {"version": "2.1.3", "notes": "...", "pub_date": "...", "url": "https://...", "signature": "..."}
// `signature` is the standard Base64 of the 64-byte Ed25519 signature of the whole downloaded file.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace sorvek {

struct UpdateOffer {
    std::string version;
    std::string notes;
    std::string date;
    std::string url;
    std::string signature;  // Base64, checked when the file has arrived
};

Result<UpdateOffer> parse_update_manifest(std::string_view text);

// Whether `candidate` is a later dotted version than `current` ("2.1.10" > "2.1.9"). A version
// that is not all dotted numbers is never later.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace sorvek
