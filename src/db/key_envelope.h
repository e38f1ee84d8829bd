// The key envelope: the JSON document beside a vault-protected database that names it by a random
// identifier, records the vault's state and carries the database key wrapped for each recovery
// password. Every reader goes through read_key_envelope, every writer through write_key_envelope.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace sorvek {

enum class EnvelopeState { prepared, active };

std::string_view envelope_state_text(EnvelopeState state);

// One recovery recipient; each member is standard Base64 as stored, decoded only when unwrapping.
struct WrappedDatabaseKey {
    std::string salt;
    std::string nonce;
    std::string ciphertext;

    friend bool operator==(const WrappedDatabaseKey&, const WrappedDatabaseKey&) = default;
};

struct RecoveryEnvelope {
    std::uint8_t version = 1;
    std::string database_id;
    EnvelopeState state = EnvelopeState::prepared;
    std::vector<WrappedDatabaseKey> recipients;  // document order

    friend bool operator==(const RecoveryEnvelope&, const RecoveryEnvelope&) = default;
};

// The database path with ".sorvek-key.json" appended to its file name (extension kept).
std::filesystem::path key_envelope_path(const std::filesystem::path& database);

// The envelope beside the database; the caller tests first whether a file is there at all.
Result<RecoveryEnvelope> read_key_envelope(const std::filesystem::path& database);

// Replaces the envelope beside the database. A valid envelope stays on disk at every moment:
// the new document goes to "<envelope>.tmp", the old one is kept as "<envelope>.bak" by a hard
// link, and the new one is renamed over the old.
Status write_key_envelope(const std::filesystem::path& database, const RecoveryEnvelope& envelope);

// The document as written: two-space pretty layout, no final line break.
Result<std::string> render_key_envelope(const RecoveryEnvelope& envelope);

}  // namespace sorvek
