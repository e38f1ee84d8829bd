// The program updater: looks for a later release at the installation's endpoint, downloads it,
// checks its Ed25519 signature and puts it in place of the running executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "updater/update_manifest.h"

namespace sorvek {

// Values of the installation; both empty when the build names no update channel.
struct UpdaterConfig {
    std::string endpoint;    // address of the release manifest
    std::string public_key;  // Base64 of the raw Ed25519 public key
};

// A later release than `current_version`, nothing when the manifest offers none, or a sentence.
Result<std::optional<UpdateOffer>> check_for_update(const UpdaterConfig& config, const std::string& current_version);

// Downloads the offer, checks it and atomically replaces `executable`. The file is written beside
// the executable first, so the final rename never crosses a file system; nothing is replaced when
// any step fails.
Status download_and_install(const UpdaterConfig& config, const UpdateOffer& offer, const std::filesystem::path& executable);

}  // namespace sorvek
