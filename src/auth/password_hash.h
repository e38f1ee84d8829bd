// The administrator password: stored as an Argon2id PHC string; an older unsalted SHA-256 form is
// still accepted so that the login can replace it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace sorvek {

// Argon2id parameters of every new password hash; the key envelope derives its wrapping key with
// the same ones.
inline constexpr std::uint32_t kArgon2MemoryKiB = 19456;
inline constexpr std::uint32_t kArgon2Passes = 2;
inline constexpr std::uint32_t kArgon2Lanes = 1;
inline constexpr std::size_t kArgon2OutputBytes = 32;
inline constexpr std::size_t kArgon2SaltBytes = 16;

using Argon2Key = std::array<std::uint8_t, kArgon2OutputBytes>;

enum class PasswordVerification { Mismatch, Match, LegacyMatch };

// "$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>" over the password's bytes as typed, with a fresh
// 16-byte salt from the operating system.
Result<std::string> hash_admin_password(std::string_view password);

// Match for a PHC string that the password (as typed) reproduces with the string's own parameters;
// LegacyMatch for a 64-digit hexadecimal SHA-256 of the trimmed password; Mismatch otherwise,
// including for anything unreadable. White space around the stored value is ignored.
PasswordVerification verify_admin_password(std::string_view password, std::string_view stored);

// At least 10 characters (code points), and the confirmation equal byte for byte.
Status validate_new_admin_password(std::string_view password, std::string_view confirmation);

// The raw 32-byte Argon2id output of the password with the parameters above; nothing when the
// computation fails (for instance a salt shorter than 8 bytes). The caller wipes the key after use.
std::optional<Argon2Key> derive_argon2id_key(std::string_view password, std::span<const std::uint8_t> salt);

}  // namespace sorvek
