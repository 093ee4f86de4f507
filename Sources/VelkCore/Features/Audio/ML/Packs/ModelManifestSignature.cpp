/*
 * Checks and writes the detached signatures of the model list. sign and isValid both build the
 * signed bytes through message, so the two sides agree only while context and that layout stay the
 * same. isValid splits the signature file into lines, sorts them into Ed25519 and ML-DSA-65
 * signatures and tries them against the keys its caller passes in. The build's own keys go through
 * words and then publicKeys or postQuantumKeys to become such lists.
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>

#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

#ifndef VELK_MODEL_LIST_KEYS
#error "VELK_MODEL_LIST_KEYS is set by the build"
#endif

namespace velk::ModelManifestSignature {

namespace {

constexpr std::string_view postQuantumPrefix = "pq:";

// The context goes in front, so a signature made over the bare list does not verify: a list of 100
// bytes is signed as 127.
std::vector<std::uint8_t> message(std::span<const std::uint8_t> list) {
    std::vector<std::uint8_t> bytes(context.size() + list.size());
    std::memcpy(bytes.data(), context.data(), context.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!list.empty()) std::memcpy(bytes.data() + context.size(), list.data(), list.size());
    return bytes;
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool isLineBreak(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Lines split at every newline character (CR LF gives an empty line between,
// which is dropped like any empty line), trimmed of spaces and tabs.
std::vector<std::string> lines(std::string_view text) {
    // "AA", CR, LF, " BB" is cut at CR into "AA", at LF into an empty line that add drops, and at
    // the end into " BB", trimmed to "BB".
    std::vector<std::string> out;
    auto add = [&](std::string_view line) {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (!line.empty()) out.emplace_back(line);
    };
    std::int32_t i = 0, start = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        const std::int32_t at = i;
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        if (isLineBreak(c)) {
            // `at` is where the break begins and `i` the byte after it, so a break of several
            // bytes, such as U+2028 with three, is left out whole.
            add(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
            start = i;
        }
    }
    // The last line needs no newline; after a final newline this piece is empty and dropped.
    add(text.substr(static_cast<std::size_t>(start)));
    return out;
}

}  // namespace

std::vector<std::string> pinnedKeysBase64() { return words(VELK_MODEL_LIST_KEYS); }
std::vector<std::string> pinnedPostQuantumKeysBase64() { return words(VELK_MODEL_LIST_PQ_KEYS); }
// Parsed anew on each call; nothing is cached.
std::vector<Ed25519PublicKey> trustedKeys() { return publicKeys(pinnedKeysBase64()); }
std::vector<PostQuantumPublicKey> trustedPostQuantumKeys() { return postQuantumKeys(pinnedPostQuantumKeysBase64()); }

// When every text is skipped the result is empty, and isValid then refuses every list, as no
// Ed25519 key is left to match.
std::vector<Ed25519PublicKey> publicKeys(const std::vector<std::string>& base64) {
    std::vector<Ed25519PublicKey> keys;
    for (const auto& text : base64) {
        const auto raw = Base64::decode(text);
        if (!raw) continue;
        if (auto key = Ed25519PublicKey::fromRaw(*raw)) keys.push_back(*key);
    }
    return keys;
}

std::vector<PostQuantumPublicKey> postQuantumKeys(const std::vector<std::string>& base64) {
    std::vector<PostQuantumPublicKey> keys;
    for (const auto& text : base64) {
        if (auto key = PostQuantumPublicKey::fromBase64(text)) keys.push_back(*key);
    }
    return keys;
}

// isValid applies the same two conditions without calling this, so a change here must be made
// there too.
bool requiresPostQuantum(const std::vector<PostQuantumPublicKey>& keys) {
    return !keys.empty() && PostQuantumSignature::isAvailable();
}

bool isValid(std::span<const std::uint8_t> signatureFile, std::span<const std::uint8_t> list,
             const std::vector<Ed25519PublicKey>& keys, const std::vector<PostQuantumPublicKey>& pqKeys) {
    // Tested before any decoding; a file of exactly 32768 bytes is still read.
    if (signatureFile.size() > byteLimit) return false;
    const std::string_view text(reinterpret_cast<const char*>(signatureFile.data()), signatureFile.size());
    if (!UnicodeText::isValidUTF8(text)) return false;
    // Named with an underscore because `signed` is a keyword.
    const std::vector<std::uint8_t> signed_ = message(list);

    std::vector<std::vector<std::uint8_t>> classical, postQuantum;
    for (const auto& line : lines(text)) {
        // ":" is no Base64 character, so an Ed25519 line cannot be mistaken for a "pq:" line.
        // Lines that do not decode are ignored and do not spoil the others.
        if (line.starts_with(postQuantumPrefix)) {
            if (auto bytes = Base64::decode(line.substr(postQuantumPrefix.size()))) postQuantum.push_back(*bytes);
        } else if (auto bytes = Base64::decode(line)) {
            classical.push_back(*bytes);
        }
    }

    // One match of any key with any signature is enough, so a file may carry signatures for
    // several keys, as when keys are changed over.
    bool classicalOK = false;
    for (const auto& key : keys) {
        for (const auto& signature : classical) {
            if (key.isValidSignature(signature, signed_)) {
                classicalOK = true;
                break;
            }
        }
        if (classicalOK) break;
    }
    if (pqKeys.empty()) return classicalOK;
    // A match here returns classicalOK, not true: the ML-DSA-65 signature adds to the Ed25519 one
    // and does not replace it.
    for (const auto& key : pqKeys) {
        for (const auto& signature : postQuantum) {
            // Only signatures of the exact length are ever tried.
            if (signature.size() == PostQuantumSignature::signatureBytes && key.isValidSignature(signature, signed_))
                return classicalOK;
        }
    }
    // No "pq:" line verified. Where ML-DSA-65 is available that refuses the list, even with a good
    // Ed25519 line; elsewhere the Ed25519 result decides.
    return PostQuantumSignature::isAvailable() ? false : classicalOK;
}

bool isValid(std::string_view signatureFile, std::string_view list, const std::vector<Ed25519PublicKey>& keys,
             const std::vector<PostQuantumPublicKey>& pqKeys) {
    return isValid(asBytes(signatureFile), asBytes(list), keys, pqKeys);
}

// "k1, k2,,k3" gives "k1", "k2" and "k3".
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        const std::int32_t at = i;
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        if (c == ',' || (c >= 0 && u_isUWhiteSpace(c))) {
            if (!current.empty()) out.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next word.
            current.clear();
        } else {
            // Ill-formed bytes have a negative c and stay in the word.
            current.append(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(i - at)));
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// Writes one line per key, Ed25519 first. A throw leaves the caller with no text, not with part of
// the signatures.
std::string sign(std::string_view list, const std::vector<Ed25519PrivateKey>& keys,
                 const std::vector<PostQuantumPrivateKey>& postQuantum) {
    const std::vector<std::uint8_t> signed_ = message(asBytes(list));
    std::string out;
    for (const auto& key : keys) out += Base64::encode(key.signature(signed_)) + "\n";
    for (const auto& key : postQuantum) {
        if (!PostQuantumSignature::isAvailable())
            throw PostQuantumSignatureError(PostQuantumSignatureError::Case::unavailable);
        const auto signature = key.signature(signed_);
        if (!signature) throw PostQuantumSignatureError(PostQuantumSignatureError::Case::unavailable);
        out += std::string(postQuantumPrefix) + Base64::encode(*signature) + "\n";
    }
    // Without keys the file is a single newline, which isValid reads as no signatures and refuses.
    return out.empty() ? "\n" : out;
}

}  // namespace velk::ModelManifestSignature
