#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velk {

// Ed25519 keys and signatures (OpenSSL underneath).
namespace Ed25519 {
inline constexpr std::size_t keyBytes = 32;
inline constexpr std::size_t signatureBytes = 64;
}  // namespace Ed25519

struct Ed25519PublicKey {
    std::array<std::uint8_t, Ed25519::keyBytes> raw{};

    // No key unless the bytes are 32 long and OpenSSL accepts them.
    static std::optional<Ed25519PublicKey> fromRaw(std::span<const std::uint8_t> bytes);

    bool isValidSignature(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> data) const;

    bool operator==(const Ed25519PublicKey&) const = default;
};

// A private key in its 32-byte raw form.
class Ed25519PrivateKey {
public:
    // A new random key.
    static Ed25519PrivateKey generate();
    // No key unless the bytes are 32 long.
    static std::optional<Ed25519PrivateKey> fromRaw(std::span<const std::uint8_t> bytes);

    Ed25519PublicKey publicKey() const;
    std::array<std::uint8_t, Ed25519::signatureBytes> signature(std::span<const std::uint8_t> data) const;

private:
    std::array<std::uint8_t, Ed25519::keyBytes> raw_{};
};

}  // namespace velk
