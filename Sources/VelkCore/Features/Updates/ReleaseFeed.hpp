#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Updates/ReleaseChannel.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Support/Crypto/Ed25519.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"

namespace velk {

struct AppIdentity;

// One published build as the signed feed lists it.
struct ReleaseFeedEntry {
    ReleaseChannel channel = ReleaseChannel::stable;
    std::string tag;
    double published = 0;  // seconds since 1970
    std::string notes;
    std::string download;
    std::int64_t size = 0;
    std::string sha256;
    std::string minimumSystemVersion;

    bool operator==(const ReleaseFeedEntry&) const = default;
};

// The oldest system a build runs on. On Linux that is the C library's
// version: the real floor of a build linked against it.
struct SystemVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    // "14.0" and "14.0.x" are 14.0.0, "13.5.1" is itself; "14", "14.0.1.2",
    // "14..1", "-1.0" and "" are none.
    static std::optional<SystemVersion> parsed(std::string_view text);
    // The running C library's version ("2.36" on Debian 12: 2.36.0).
    static SystemVersion running();

    auto operator<=>(const SystemVersion&) const = default;
};

// How ML-DSA-65 signatures are checked. The live check is the OpenSSL found
// at run time; tests put their own in its place.
class PostQuantumCheck {
public:
    virtual ~PostQuantumCheck() = default;
    // Whether this system can check them at all; where it cannot, the
    // Ed25519 signature alone is required.
    virtual bool isAvailable() const = 0;
    virtual bool isValid(const PostQuantumPublicKey& key, std::span<const std::uint8_t> signature,
                         std::span<const std::uint8_t> message) const = 0;
    static const PostQuantumCheck& live();
};

// The signed list of published builds.
struct ReleaseFeed {
    std::vector<ReleaseFeedEntry> releases;

    static constexpr std::string_view fileName = "release-feed.json";
    // Larger bodies are refused before any parsing.
    static constexpr std::size_t maximumSize = 262'144;
    // Put before the payload in the signed message, so a signature made for
    // anything else never passes for a feed's.
    static constexpr std::string_view signingContext = "Tessmere release feed v1\n";
    static_assert(signingContext.size() == 25);

    // The release server's feed address.
    static std::string url();
    // The trusted keys, settings of the build; none or empty when unset or
    // malformed.
    static std::optional<Ed25519PublicKey> publicKey();
    static std::vector<PostQuantumPublicKey> publicPostQuantumKeys();
    // The signing context followed by the payload.
    static std::vector<std::uint8_t> signedMessage(std::span<const std::uint8_t> payload);

    // The feed of a downloaded body once its envelope, signatures and JSON
    // pass; throws ReleaseCheckError(invalidRelease) and nothing else.
    static ReleaseFeed verified(std::string_view body, const Ed25519PublicKey& key,
                                const std::vector<PostQuantumPublicKey>& postQuantumKeys,
                                const PostQuantumCheck& postQuantum = PostQuantumCheck::live());

    // The newest entry that suits the running copy, or none when it is up to
    // date. Every entry is checked first: one malformed entry, of either
    // channel, throws ReleaseCheckError(invalidRelease) for the whole feed.
    std::optional<ReleaseUpdate> update(const ReleaseVersion& installed, ReleaseChannel channel, SystemVersion system,
                                        const std::vector<AppIdentity>& identities, const std::string& base) const;

    // The feed's JSON, keys sorted, dates as ISO 8601 without fractions.
    std::string encoded() const;
    // None unless the text is a feed: every entry with all eight fields of the
    // right types and a known channel (other fields are ignored).
    static std::optional<ReleaseFeed> decoded(std::string_view json);
    static std::string encodedEntry(const ReleaseFeedEntry& entry);
    static std::optional<ReleaseFeedEntry> decodedEntry(std::string_view json);

    bool operator==(const ReleaseFeed&) const = default;

private:
    // The entry's version once its archive name, address, size and digest
    // pass; throws ReleaseCheckError(invalidRelease).
    static ReleaseVersion validated(const ReleaseFeedEntry& entry, const std::vector<AppIdentity>& identities,
                                    const std::string& base);
};

}  // namespace velk
