// Bytes of key material, overwritten when they go away so that keys do not linger in freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sorvek {

// Overwrites the bytes in a way the optimiser may not drop.
void wipe_bytes(void* data, std::size_t size);

// Bytes of a secret: a key, a derived key, a decrypted text. Moves leave the source empty.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    SecretBytes(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::exchange(other.bytes_, {})) {}
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            clear();
            bytes_ = std::exchange(other.bytes_, {});
        }
        return *this;
    }
    ~SecretBytes() { clear(); }

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    // Shrinks without reallocating, wiping the tail.
    void truncate(std::size_t size);
    void clear();

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace sorvek
