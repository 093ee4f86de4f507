#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Updates/ReleaseFeed.hpp"
#include "VelkCore/Features/Updates/ReleaseHost.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

class HTTPTransport;

// Asks the release server for the signed feed and picks the build to offer.
// The defaults are the program's own: the live transport, the release
// server, the trusted keys, the running C library and the installable
// identities; tests and tools put theirs in place.
struct ReleaseChecker {
    HTTPTransport* transport = nullptr;  // nothing: the live transport
    std::string base = ReleaseHost::url();
    // Where the feed is fetched; nothing: the feed beside `base`.
    std::optional<std::string> feedURL;
    std::optional<Ed25519PublicKey> key = ReleaseFeed::publicKey();
    std::vector<PostQuantumPublicKey> postQuantumKeys = ReleaseFeed::publicPostQuantumKeys();
    const PostQuantumCheck* postQuantum = nullptr;  // nothing: the live check
    SystemVersion system = SystemVersion::running();
    std::vector<AppIdentity> identities = ProductIdentity::installable();
    // Admits a feed on loopback http (tools and tests).
    bool allowLocal = false;

    static constexpr std::chrono::seconds timeout{20};
    // Feed bodies are counted as they arrive and cut one byte past this.
    static constexpr std::size_t bodyLimit = ReleaseFeed::maximumSize;

    // The update to offer, or none when the installed build is the newest
    // that suits. Throws ReleaseCheckError, the transport's TransportFailure
    // as it comes, or CancellationError. Logs the outcome.
    std::optional<ReleaseUpdate> latest(const ReleaseVersion& installed, ReleaseChannel channel,
                                        const CancelToken* cancel = nullptr) const;

    // The same decision for a body and status already held; no logging.
    static std::optional<ReleaseUpdate> update(std::string_view feed, int statusCode, const ReleaseVersion& installed,
                                               ReleaseChannel channel, const Ed25519PublicKey& key,
                                               const std::vector<PostQuantumPublicKey>& postQuantumKeys,
                                               SystemVersion system, const std::vector<AppIdentity>& identities,
                                               const PostQuantumCheck& postQuantum = PostQuantumCheck::live(),
                                               const std::string& base = HostingURLs::releases());

    // "Tessmere/1.4.2": the installed three-number version, no build.
    static std::string userAgent(const ReleaseVersion& installed);
};

}  // namespace velk
