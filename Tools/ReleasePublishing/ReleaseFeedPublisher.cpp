/*
 * Builds the signed release feed: entry describes an archive, adding merges that description into
 * a feed, and signedFeed encodes the result and wraps it with its signatures through envelope.
 * Each step takes values and returns a new one, so the caller carries the feed from step to step.
 * Signing comes last, because the signatures cover the encoded bytes of the whole feed.
 */
#include "ReleasePublishing/ReleaseFeedPublisher.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "VelkCore/Features/Updates/ReleaseHost.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk::ReleaseFeedPublisher {

namespace {

// A view without a copy, so the text must outlive the span.
std::span<const std::uint8_t> textBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// At least as new as `than`: the same numbers with a build number greater
// or equal, or greater numbers.
bool isAtLeast(const std::optional<ReleaseVersion>& version, const ReleaseVersion& than) {
    return version && *version >= than;
}

}  // namespace

// Base64 carries the payload's exact bytes through JSON, so a reader can check the signature
// without encoding the feed again. `signature` arrives raw and is encoded here, while the
// post-quantum ones arrive already encoded. Their field is left out when there are none.
std::string envelope(std::string_view payload, std::span<const std::uint8_t> signature,
                     const std::vector<std::string>& postQuantumSignaturesBase64) {
    nlohmann::json object{{"format", 1}, {"payload", Base64::encode(textBytes(payload))},
                          {"signature", Base64::encode(signature)}};
    if (!postQuantumSignaturesBase64.empty()) object["postQuantumSignatures"] = postQuantumSignaturesBase64;
    return object.dump();
}

std::string signedFeed(const ReleaseFeed& feed, const Ed25519PrivateKey& key,
                       const std::vector<PostQuantumPrivateKey>& postQuantum) {
    // Encoded once: the string that is signed is the one that goes into the envelope.
    const std::string payload = feed.encoded();
    const auto message = ReleaseFeed::signedMessage(textBytes(payload));
    const auto signature = key.signature(message);
    std::vector<std::string> postQuantumSignatures;
    // Availability matters only when there are post-quantum keys; without them the feed carries
    // the Ed25519 signature alone.
    if (!postQuantum.empty() && !PostQuantumSignature::isAvailable())
        throw PostQuantumSignatureError(PostQuantumSignatureError::Case::unavailable);
    for (const auto& postQuantumKey : postQuantum) {
        const auto made = postQuantumKey.signature(message);
        if (!made) throw PostQuantumSignatureError(PostQuantumSignatureError::Case::unavailable);
        postQuantumSignatures.push_back(Base64::encode(*made));
    }
    return envelope(payload, signature, postQuantumSignatures);
}

// Replaces the entry of the same channel. With `keepingNewer`, an equal or newer listed version
// returns the feed unchanged. A tag that does not parse skips the version comparisons, and its
// entry is still added.
ReleaseFeed adding(const ReleaseFeed& feed, const ReleaseFeedEntry& entry, bool keepingNewer) {
    const auto version = ReleaseVersion::fromTag(entry.tag);
    const bool addingBeta = entry.channel == ReleaseChannel::beta;
    if (keepingNewer && version) {
        for (const auto& existing : feed.releases) {
            // A beta is also measured against the stable release, but not the reverse: with stable
            // 1.3 listed, beta 1.2 is not added, while a listed beta 1.3 does not hold back stable
            // 1.2.
            const bool compared = existing.channel == entry.channel || (addingBeta && existing.channel == ReleaseChannel::stable);
            if (compared && isAtLeast(ReleaseVersion::fromTag(existing.tag), *version)) return feed;
        }
    }
    ReleaseFeed merged;
    for (const auto& existing : feed.releases) {
        if (existing.channel == entry.channel) continue;
        // A new stable release retires betas it has caught up with: stable 1.3 drops beta 1.2 and
        // keeps beta 1.4. A beta whose tag does not parse stays.
        if (!addingBeta && version && existing.channel == ReleaseChannel::beta) {
            const auto betaVersion = ReleaseVersion::fromTag(existing.tag);
            if (betaVersion && *betaVersion <= *version) continue;
        }
        merged.releases.push_back(existing);
    }
    merged.releases.push_back(entry);
    // Puts stable before beta and otherwise keeps the order.
    std::stable_sort(merged.releases.begin(), merged.releases.end(), [](const auto& a, const auto& b) {
        return a.channel == ReleaseChannel::stable && b.channel == ReleaseChannel::beta;
    });
    return merged;
}

ReleaseFeedEntry entry(const std::filesystem::path& archive, std::string_view tag, std::string notes,
                       ReleaseChannel channel, std::string minimumSystemVersion, double published,
                       const std::string& base) {
    const auto version = ReleaseVersion::fromTag(tag);
    if (!version) throw ReleaseCheckError(ReleaseCheckError::Case::invalidRelease);
    const std::string name = archive.filename().string();
    // The file name must be the one the tag's version gives, so an archive cannot be listed under
    // another version's tag. AppFolderPacker::pack names its archive by the same function, given
    // the same identity.
    if (name != ProductIdentity::current().releaseAssetName(*version))
        throw ReleaseCheckError(ReleaseCheckError::Case::invalidRelease);
    if (!SystemVersion::parsed(minimumSystemVersion)) throw ReleaseCheckError(ReleaseCheckError::Case::invalidRelease);
    // Throws a filesystem error when the archive does not exist.
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(archive));
    std::string sha256 = FileHash::sha256(archive);
    return ReleaseFeedEntry{channel,
                            std::string(tag),
                            published,
                            std::move(notes),
                            ReleaseHost::assetURL(tag, name, base),
                            size,
                            std::move(sha256),
                            std::move(minimumSystemVersion)};
}

}  // namespace velk::ReleaseFeedPublisher
