// Moving a database made before the key vault (encrypted with the installation's compatibility
// key) to a new random key kept in the system's credential store and in the key envelope.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace sorvek {

// Re-encrypts the database under a new key behind a verified safety backup, whose path it answers.
// A failure before the file was re-encrypted removes the new envelope and device key again, so the
// database keeps opening with the compatibility key; a "prepared" envelope that an upgrade cut off
// by a crash left beside a file still on the compatibility key is discarded before a new attempt.
Result<std::filesystem::path> upgrade_database_to_key_vault(const Platform& platform,
                                                            const std::filesystem::path& database,
                                                            std::string_view recovery_password);

}  // namespace sorvek
