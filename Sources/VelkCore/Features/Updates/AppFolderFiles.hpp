#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Crypto/Ed25519.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"

namespace velk {

struct AppIdentity;
class PostQuantumCheck;

// One file of an app folder as its signed list records it.
struct AppFolderFile {
    std::string path;  // relative, "/"-separated
    std::int64_t size = 0;
    unsigned mode = 0644;  // 0644 or 0755
    std::string sha256;    // lower-case hexadecimal

    bool operator==(const AppFolderFile&) const = default;
};

// The app folder of a Linux release (the install tree: bin/tessmere,
// share/tessmere/...), its description and the signed list of its files
// that stands in for a code signature: every file with its size, mode and
// digest, signed with the release feed's keys.
namespace AppFolderFiles {

inline constexpr std::string_view infoPath = "share/tessmere/bundle.json";
inline constexpr std::string_view listPath = "share/tessmere/bundle-files.json";
inline constexpr std::string_view signaturePath = "share/tessmere/bundle-files.sig";
inline constexpr std::string_view packageType = "APPL";
// Put before the list in the signed message, so no other signature made
// with the feed's key (the feed's own) passes for a list's.
inline constexpr std::string_view signingContext = "Tessmere bundle files v1\n";
static_assert(signingContext.size() == 25);

// The program's file in bin/: the identity's name in lower case, as Linux
// programs are named ("tessmere").
std::string programName(const AppIdentity& identity);

// Every file of `folder` but the list and its signature, sorted by path,
// with digests when `withDigests` (hashed in parallel). Walks with lstat:
// a link anywhere, a special file, or a file whose mode is not 0644 or
// 0755 throws ReleaseInstallError(invalidBundle); an unreadable folder or
// file throws its PosixError or FileReadError.
std::vector<AppFolderFile> walk(const std::filesystem::path& folder, bool withDigests,
                                const CancelToken* cancel = nullptr);

// {"files": [{"path", "size", "mode": "0755", "sha256"}, ...]}.
std::string encoded(const std::vector<AppFolderFile>& files);
// None unless every entry has its four fields, a plain relative path and a
// known mode.
std::optional<std::vector<AppFolderFile>> decoded(std::string_view json);
// The signing context followed by the list's bytes.
std::vector<std::uint8_t> signedMessage(std::span<const std::uint8_t> list);

// The text fields of `infoPath`, after checking that `folder` is a real
// folder holding no link anywhere; throws ReleaseInstallError(invalidBundle)
// for a link, a missing or malformed description, and the read's own errors.
std::map<std::string, std::string> information(const std::filesystem::path& folder);

// Throws ReleaseInstallError(invalidBundle) unless the list's signature
// verifies (Ed25519 always; one of the ML-DSA-65 lines too where such keys
// are set and this system checks them) and the folder holds exactly the
// listed files: none missing or extra, no link or special file, every
// size, mode and digest equal.
void verify(const std::filesystem::path& folder, const Ed25519PublicKey& key,
            const std::vector<PostQuantumPublicKey>& postQuantumKeys, const PostQuantumCheck& postQuantum,
            const CancelToken* cancel = nullptr);

}  // namespace AppFolderFiles

}  // namespace velk
