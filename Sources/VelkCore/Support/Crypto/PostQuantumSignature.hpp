#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Error.hpp"

// ML-DSA-65 keys and signatures, through the OpenSSL found at run time. Where
// that OpenSSL has no ML-DSA-65 every operation answers with no key, no
// signature or not valid, and callers decide what an unchecked signature means.
namespace velk {

namespace PostQuantumSignature {
inline constexpr std::size_t signatureBytes = 3309;
inline constexpr std::size_t publicKeyBytes = 1952;
inline constexpr std::size_t seedBytes = 32;
// Whether the OpenSSL in use offers ML-DSA-65 (probed once).
bool isAvailable();
}  // namespace PostQuantumSignature

class PostQuantumSignatureError : public Error {
public:
    enum class Case { unavailable, badKey };
    explicit PostQuantumSignatureError(Case c);
    Case errorCase() const { return case_; }
    bool operator==(const PostQuantumSignatureError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

// A public key kept as standard Base64 text of its 1952 raw bytes.
struct PostQuantumPublicKey {
    std::string base64;

    // No key unless the text is standard Base64 of exactly 1952 bytes; the
    // text is kept as given.
    static std::optional<PostQuantumPublicKey> fromBase64(const std::string& text);
    // No key unless the bytes are exactly 1952 long.
    static std::optional<PostQuantumPublicKey> fromRaw(std::span<const std::uint8_t> raw);

    // True only when ML-DSA-65 is available, the signature is 3309 bytes, the
    // key decodes and is accepted, and the signature verifies over `data`.
    bool isValidSignature(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> data) const;

    bool operator==(const PostQuantumPublicKey&) const = default;
};

// A private key in its 32-byte seed form.
class PostQuantumPrivateKey {
public:
    // A new random key; throws `unavailable` without ML-DSA-65.
    static PostQuantumPrivateKey generate();
    // Throws `badKey` unless the seed is 32 bytes.
    explicit PostQuantumPrivateKey(std::vector<std::uint8_t> seed);
    // Throws `badKey` unless the text is standard Base64 of 32 bytes.
    static PostQuantumPrivateKey fromBase64(const std::string& text);

    const std::vector<std::uint8_t>& seed() const { return seed_; }
    std::string seedBase64() const;
    // Nothing when ML-DSA-65 is unavailable or refuses the seed.
    std::optional<std::string> publicKeyBase64() const;
    // Nothing when ML-DSA-65 is unavailable or signing fails.
    std::optional<std::vector<std::uint8_t>> signature(std::span<const std::uint8_t> data) const;

private:
    std::vector<std::uint8_t> seed_;
};

// Standard Base64 (RFC 4648 alphabet, padded, no line breaks).
namespace Base64 {
std::string encode(std::span<const std::uint8_t> bytes);
// The length of the text of `bytes` bytes, and that text written at `to`,
// for a writer that places it inside a larger text.
constexpr std::size_t encodedSize(std::size_t bytes) { return (bytes + 2) / 3 * 4; }
void encodeInto(std::span<const std::uint8_t> bytes, char* to);
// Nothing unless the whole text is padded standard Base64.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);
// Whether every character is of the alphabet or '=' (wherever it stands).
bool isText(std::string_view text);
// How many characters at the front are of the alphabet or '=': where a
// reader of megabytes finds the end of such a run in one pass.
std::size_t textRun(std::string_view text);
// Decodes the Base64 at the front of the text, up to the first group that is
// neither four characters of the alphabet nor a padded one closing it, and
// says how many characters it took; `to` holds their bytes. A reader of
// megabytes finds where their text ends and decodes it in one pass.
std::size_t decodeFront(std::string_view text, std::vector<std::uint8_t>& to);
}  // namespace Base64

}  // namespace velk
