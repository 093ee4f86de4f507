#pragma once

// Feeds signed with keys made for the test, and a stand-in for ML-DSA-65
// where this system's OpenSSL has none.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ReleasePublishing/ReleaseFeedPublisher.hpp"
#include "VelkCore/Features/Updates/ReleaseFeed.hpp"
#include "VelkCore/Features/Updates/ReleaseHost.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"

namespace velk::test {

inline const std::string releaseBase = "https://releases.example.org";

// An entry that passes every check, for this product's archive of `tag`.
inline ReleaseFeedEntry releaseEntry(const std::string& tag, ReleaseChannel channel = ReleaseChannel::stable,
                                     const std::string& minimum = "2.17") {
    const auto version = ReleaseVersion::fromTag(tag);
    const std::string name = version ? ProductIdentity::current().releaseAssetName(*version) : "archive.zip";
    return ReleaseFeedEntry{channel, tag,  1'740'823'200, "  Notes of " + tag + "\n\n",
                            ReleaseHost::assetURL(tag, name, releaseBase), 1000, std::string(64, 'a'), minimum};
}

inline std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Accepts exactly the signatures `signature` makes for its key.
class StandInPostQuantum final : public PostQuantumCheck {
public:
    explicit StandInPostQuantum(bool available) : available_(available) {}
    bool isAvailable() const override { return available_; }
    bool isValid(const PostQuantumPublicKey& key, std::span<const std::uint8_t> signature,
                 std::span<const std::uint8_t> message) const override {
        const auto expected = StandInPostQuantum::signature(key, message);
        return std::equal(signature.begin(), signature.end(), expected.begin(), expected.end());
    }
    static std::vector<std::uint8_t> signature(const PostQuantumPublicKey& key, std::span<const std::uint8_t> message) {
        Sha256 hash;
        hash.update(key.base64.data(), key.base64.size());
        hash.update(message.data(), message.size());
        const auto digest = hash.finish();
        std::vector<std::uint8_t> bytes(PostQuantumSignature::signatureBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = digest[i % digest.size()];
        return bytes;
    }

private:
    bool available_;
};

inline PostQuantumPublicKey standInPostQuantumKey(std::uint8_t fill) {
    return *PostQuantumPublicKey::fromRaw(std::vector<std::uint8_t>(PostQuantumSignature::publicKeyBytes, fill));
}

// A publisher's keys, made for one test.
struct FeedSigner {
    Ed25519PrivateKey key = Ed25519PrivateKey::generate();
    Ed25519PublicKey publicKey = key.publicKey();

    std::string signedFeed(const ReleaseFeed& feed) const { return ReleaseFeedPublisher::signedFeed(feed, key, {}); }
    // A payload of any text, signed as the publisher signs feeds, with
    // post-quantum signature texts as given.
    std::string signedPayload(const std::string& payload, const std::vector<std::string>& postQuantum = {}) const {
        return ReleaseFeedPublisher::envelope(payload, key.signature(ReleaseFeed::signedMessage(bytesOf(payload))),
                                              postQuantum);
    }
};

}  // namespace velk::test
