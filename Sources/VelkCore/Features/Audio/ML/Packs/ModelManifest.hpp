#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Crypto/Ed25519.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

// Where the release server keeps the model list.
namespace ModelHosting {
inline constexpr std::string_view folder = "models";
// The release server's address + "models/linux/manifest.json"; the list's
// signature sits beside it under the same name + ".sig".
std::string manifestURL();
// Downloaders the program builds never accept local sources.
inline constexpr bool allowsLocal = false;
}  // namespace ModelHosting

// The release server's list of pack versions on offer, decoded and checked.
struct ModelManifest {
    struct Entry {
        std::string id;
        std::string version;
        std::int64_t size = 0;
        std::string sha256;
        std::string url;  // absolute
        std::vector<std::string> features;
        std::string license;
        std::vector<std::string> files;

        bool operator==(const Entry&) const = default;
    };

    // Why a list was not used.
    class Problem : public Error {
    public:
        enum class Case { invalidEntry, insecureAddress, unreadable, unsupportedFormat };

        static Problem invalidEntry(const std::string& packID);
        static Problem insecureAddress(const std::string& packID);
        static Problem unreadable();
        static Problem unsupportedFormat();

        Case errorCase() const { return case_; }
        // The pack id of invalidEntry and insecureAddress, else empty.
        const std::string& packID() const { return packID_; }
        bool operator==(const Problem& other) const { return case_ == other.case_ && packID_ == other.packID_; }

    private:
        Problem(Case c, std::string packID);
        Case case_;
        std::string packID_;
    };

    std::vector<Entry> entries;

    static constexpr std::int64_t format = 1;
    static constexpr std::int64_t sizeLimit = std::int64_t(1) << 32;
    // Larger lists are never read.
    static constexpr std::size_t byteLimit = 1 << 20;

    // Every check of the list's bytes; `base` is the address the list came
    // from. `allowLocal` admits file addresses and localhost. Throws Problem.
    static ModelManifest decode(std::string_view bytes, std::string_view base, bool allowLocal);

    std::optional<Entry> entry(std::string_view id) const;

    bool operator==(const ModelManifest&) const = default;
};

// The detached signature file beside the model list: lines of Base64
// Ed25519 signatures and "pq:" lines of ML-DSA-65 signatures, each over
// `context` followed by the list's bytes.
namespace ModelManifestSignature {

inline constexpr std::string_view context = "Tessmere models manifest 1\n";
static_assert(context.size() == 27);
// Larger signature files are not valid.
inline constexpr std::size_t byteLimit = 32768;

// The build's pinned key texts (empty unless the build sets them).
std::vector<std::string> pinnedKeysBase64();
std::vector<std::string> pinnedPostQuantumKeysBase64();
std::vector<Ed25519PublicKey> trustedKeys();
std::vector<PostQuantumPublicKey> trustedPostQuantumKeys();
inline constexpr bool allowsUnsigned = false;

// Texts that are not strict Base64 of a valid key are skipped; order kept.
std::vector<Ed25519PublicKey> publicKeys(const std::vector<std::string>& base64);
std::vector<PostQuantumPublicKey> postQuantumKeys(const std::vector<std::string>& base64);

// A list is vouched for when an Ed25519 line verifies under one of `keys`
// and, where ML-DSA-65 is available and `postQuantumKeys` is not empty, a
// "pq:" line verifies too. Never throws.
bool isValid(std::span<const std::uint8_t> signatureFile, std::span<const std::uint8_t> list,
             const std::vector<Ed25519PublicKey>& keys, const std::vector<PostQuantumPublicKey>& postQuantumKeys);
bool isValid(std::string_view signatureFile, std::string_view list, const std::vector<Ed25519PublicKey>& keys,
             const std::vector<PostQuantumPublicKey>& postQuantumKeys);

// Whether a "pq:" line must verify as well.
bool requiresPostQuantum(const std::vector<PostQuantumPublicKey>& keys);

// The words between whitespace and ","; empty words dropped.
std::vector<std::string> words(std::string_view text);

// The publisher's side: the signature file for `list`. Throws
// PostQuantumSignatureError(unavailable) when a post-quantum key is given
// and ML-DSA-65 cannot sign.
std::string sign(std::string_view list, const std::vector<Ed25519PrivateKey>& keys,
                 const std::vector<PostQuantumPrivateKey>& postQuantum);

}  // namespace ModelManifestSignature

}  // namespace velk
