// The feed publisher's public keys: settings of the build, never secrets.

#include "VelkCore/Features/Updates/ReleaseFeed.hpp"

#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"

#ifndef VELK_RELEASE_FEED_KEY
#error "VELK_RELEASE_FEED_KEY is set by the build"
#endif
#ifndef VELK_RELEASE_FEED_PQ_KEYS
#error "VELK_RELEASE_FEED_PQ_KEYS is set by the build"
#endif

namespace velk {

// The text is decoded once, on the first call, and later calls copy the stored result. Text that
// is not Base64, or bytes that make no key, give nullopt; a ReleaseInstaller holding that default
// refuses every folder.
std::optional<Ed25519PublicKey> ReleaseFeed::publicKey() {
    static const std::optional<Ed25519PublicKey> key = [] () -> std::optional<Ed25519PublicKey> {
        const auto raw = Base64::decode(VELK_RELEASE_FEED_KEY);
        return raw ? Ed25519PublicKey::fromRaw(*raw) : std::nullopt;
    }();
    return key;
}

std::vector<PostQuantumPublicKey> ReleaseFeed::publicPostQuantumKeys() {
    static const std::vector<PostQuantumPublicKey> keys = [] {
        std::vector<PostQuantumPublicKey> made;
        for (const auto& text : ModelManifestSignature::words(VELK_RELEASE_FEED_PQ_KEYS)) {
            // A word that makes no key is left out without an error, so the list can be shorter
            // than the setting, or empty.
            if (auto key = PostQuantumPublicKey::fromBase64(text)) made.push_back(*key);
        }
        return made;
    }();
    return keys;
}

}  // namespace velk
