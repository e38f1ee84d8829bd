/*
 * Keeps secrets in a map keyed by account and answers a preset error, when there is one, before
 * touching the map. A failed write or remove therefore leaves the old entry in place.
 */
#include "platform/secret_store.h"

namespace sorvek {

SecretResult<void> MemorySecretStore::write(std::string_view account, std::span<const std::uint8_t> secret) {
    if (write_error) return std::unexpected(*write_error);
    entries_.insert_or_assign(std::string(account), SecretBytes(secret.data(), secret.size()));
    return {};
}

SecretResult<SecretBytes> MemorySecretStore::read(std::string_view account) {
    if (read_error) return std::unexpected(*read_error);
    // The map's transparent comparison lets a string_view be looked up without building a string.
    const auto found = entries_.find(account);
    if (found == entries_.end()) return std::unexpected(SecretError::not_found);
    return SecretBytes(found->second.data(), found->second.size());
}

SecretResult<void> MemorySecretStore::remove(std::string_view account) {
    if (remove_error) return std::unexpected(*remove_error);
    if (const auto found = entries_.find(account); found != entries_.end()) entries_.erase(found);
    return {};
}

// Ignores the preset errors, so the entries can be checked while operations are failing.
bool MemorySecretStore::contains(std::string_view account) const { return entries_.contains(account); }

}  // namespace sorvek
