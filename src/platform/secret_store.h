// The credential store: one secret per account under the application's service name, handled as
// bytes. The rules for what the bytes mean (text encodings) belong to the callers.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/secret_buffer.h"

namespace sorvek {

// The service name of every entry: the application identifier followed by ".database".
inline constexpr std::string_view kSecretServiceName = "tr.sorvek.desktop.database";

enum class SecretError {
    unreachable,  // the store could not be addressed at all
    not_found,    // no entry for the account (reads only)
    failed,       // the store answered but the operation failed
};

template <class T>
using SecretResult = std::expected<T, SecretError>;

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Writes the secret, replacing an existing entry of the same account.
    virtual SecretResult<void> write(std::string_view account, std::span<const std::uint8_t> secret) = 0;
    virtual SecretResult<SecretBytes> read(std::string_view account) = 0;
    // A missing entry counts as removed.
    virtual SecretResult<void> remove(std::string_view account) = 0;
};

// The desktop's Secret Service (gnome-keyring, KWallet …) through libsecret, in the default
// collection.
std::shared_ptr<SecretStore> make_secret_service_store();

// An in-memory store whose operations can be made to fail, for tests of failure paths.
class MemorySecretStore final : public SecretStore {
public:
    SecretResult<void> write(std::string_view account, std::span<const std::uint8_t> secret) override;
    SecretResult<SecretBytes> read(std::string_view account) override;
    SecretResult<void> remove(std::string_view account) override;

    bool contains(std::string_view account) const;

    // Failures to answer instead of doing the operation, until reset.
    std::optional<SecretError> write_error;
    std::optional<SecretError> read_error;
    std::optional<SecretError> remove_error;

private:
    std::map<std::string, SecretBytes, std::less<>> entries_;
};

}  // namespace sorvek
