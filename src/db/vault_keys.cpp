/*
 * Builds the callbacks through which a connection asks for its keys. Nothing is read when they are
 * built; each call goes to the vault for the database path it is given.
 */
#include "db/vault_keys.h"

#include <system_error>

#include "db/key_vault.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// No envelope gives an empty optional, not an error. symlink_status does not follow links, so a
// dangling link counts as present and goes on to read_key_envelope.
Result<std::optional<EnvelopeForOpen>> envelope_for_open(const fs::path& database) {
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(key_envelope_path(database), ignored))) return std::nullopt;
    auto envelope = read_key_envelope(database);
    if (!envelope) return fail(envelope.error());
    EnvelopeForOpen found;
    found.active = envelope->state == EnvelopeState::active;
    // Activation writes back the envelope as it was read, with only its state changed.
    found.activate = [database, read = std::move(*envelope)]() mutable -> Status {
        read.state = EnvelopeState::active;
        return write_key_envelope(database, read);
    };
    return found;
}

}  // namespace

DatabaseKeys vault_database_keys(const Platform& platform) {
    DatabaseKeys keys;
    keys.read_envelope = envelope_for_open;
    keys.read_device_key = [&platform](const fs::path& database) { return read_device_key(platform, database); };
    keys.compatibility_key = [&platform] { return obtain_compatibility_key(platform); };
    return keys;
}

}  // namespace sorvek
