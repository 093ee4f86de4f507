#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "VelkCore/Support/Crypto/OpenSslHandles.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace velk {

namespace {

// The algorithm is looked up by name so the same binary verifies wherever
// the OpenSSL at run time has it (3.5 and later) and degrades where it has not.
constexpr const char* kAlgorithm = "ML-DSA-65";
constexpr const char* kSeedParam = "seed";

using openssl::MDCtx;
using openssl::PKey;
using openssl::PKeyCtx;

PKey keyFromSeed(const std::vector<std::uint8_t>& seed) {
    if (!PostQuantumSignature::isAvailable()) return nullptr;
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, kAlgorithm, nullptr));
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0) return nullptr;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(kSeedParam, const_cast<std::uint8_t*>(seed.data()), seed.size()),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_PKEY_CTX_set_params(ctx.get(), params) <= 0) return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_generate(ctx.get(), &key) <= 0) return nullptr;
    return PKey(key);
}

std::string message(PostQuantumSignatureError::Case c) {
    switch (c) {
        case PostQuantumSignatureError::Case::unavailable: return "ML-DSA-65 is not available on this system.";
        case PostQuantumSignatureError::Case::badKey: return "The key or seed has the wrong form.";
    }
    return {};
}

}  // namespace

bool PostQuantumSignature::isAvailable() {
    static const bool available = [] {
        EVP_SIGNATURE* sig = EVP_SIGNATURE_fetch(nullptr, kAlgorithm, nullptr);
        EVP_KEYMGMT* mgmt = EVP_KEYMGMT_fetch(nullptr, kAlgorithm, nullptr);
        const bool ok = sig && mgmt;
        EVP_SIGNATURE_free(sig);
        EVP_KEYMGMT_free(mgmt);
        return ok;
    }();
    return available;
}

PostQuantumSignatureError::PostQuantumSignatureError(Case c) : Error(message(c)), case_(c) {}

std::optional<PostQuantumPublicKey> PostQuantumPublicKey::fromBase64(const std::string& text) {
    const auto raw = Base64::decode(text);
    if (!raw || raw->size() != PostQuantumSignature::publicKeyBytes) return std::nullopt;
    return PostQuantumPublicKey{text};
}

std::optional<PostQuantumPublicKey> PostQuantumPublicKey::fromRaw(std::span<const std::uint8_t> raw) {
    if (raw.size() != PostQuantumSignature::publicKeyBytes) return std::nullopt;
    return PostQuantumPublicKey{Base64::encode(raw)};
}

bool PostQuantumPublicKey::isValidSignature(std::span<const std::uint8_t> signature,
                                            std::span<const std::uint8_t> data) const {
    if (!PostQuantumSignature::isAvailable() || signature.size() != PostQuantumSignature::signatureBytes)
        return false;
    const auto raw = Base64::decode(base64);
    if (!raw) return false;
    PKey key(EVP_PKEY_new_raw_public_key_ex(nullptr, kAlgorithm, nullptr, raw->data(), raw->size()));
    MDCtx md(EVP_MD_CTX_new());
    if (!key || !md || EVP_DigestVerifyInit_ex(md.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) != 1)
        return false;
    return EVP_DigestVerify(md.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

PostQuantumPrivateKey PostQuantumPrivateKey::generate() {
    if (!PostQuantumSignature::isAvailable())
        throw PostQuantumSignatureError(PostQuantumSignatureError::Case::unavailable);
    std::vector<std::uint8_t> seed(PostQuantumSignature::seedBytes);
    if (RAND_priv_bytes(seed.data(), static_cast<int>(seed.size())) != 1 || !keyFromSeed(seed))
        throw PostQuantumSignatureError(PostQuantumSignatureError::Case::unavailable);
    return PostQuantumPrivateKey(std::move(seed));
}

PostQuantumPrivateKey::PostQuantumPrivateKey(std::vector<std::uint8_t> seed) : seed_(std::move(seed)) {
    if (seed_.size() != PostQuantumSignature::seedBytes)
        throw PostQuantumSignatureError(PostQuantumSignatureError::Case::badKey);
}

PostQuantumPrivateKey PostQuantumPrivateKey::fromBase64(const std::string& text) {
    auto seed = Base64::decode(text);
    if (!seed) throw PostQuantumSignatureError(PostQuantumSignatureError::Case::badKey);
    return PostQuantumPrivateKey(std::move(*seed));
}

std::string PostQuantumPrivateKey::seedBase64() const { return Base64::encode(seed_); }

std::optional<std::string> PostQuantumPrivateKey::publicKeyBase64() const {
    const PKey key = keyFromSeed(seed_);
    if (!key) return std::nullopt;
    std::vector<std::uint8_t> raw(PostQuantumSignature::publicKeyBytes);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length) != 1 ||
        length != PostQuantumSignature::publicKeyBytes)
        return std::nullopt;
    return Base64::encode(raw);
}

std::optional<std::vector<std::uint8_t>> PostQuantumPrivateKey::signature(std::span<const std::uint8_t> data) const {
    const PKey key = keyFromSeed(seed_);
    MDCtx md(EVP_MD_CTX_new());
    if (!key || !md || EVP_DigestSignInit_ex(md.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) != 1)
        return std::nullopt;
    std::size_t length = 0;
    if (EVP_DigestSign(md.get(), nullptr, &length, data.data(), data.size()) != 1) return std::nullopt;
    std::vector<std::uint8_t> sig(length);
    if (EVP_DigestSign(md.get(), sig.data(), &length, data.data(), data.size()) != 1) return std::nullopt;
    sig.resize(length);
    return sig;
}

namespace Base64 {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Plug-in states of megabytes go through here: a character's six bits come
// from tables, already in their place in the three bytes of a group, and
// any character outside the alphabet sets a bit no valid group has.
constexpr std::uint32_t kInvalid = 0x01000000;
constexpr std::array<std::uint32_t, 256> shiftedTable(int shift) {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t c = 0; c < 256; ++c) table[c] = kInvalid;
    for (std::uint32_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i << shift;
    return table;
}
// Two characters for every twelve bits, so a group of three bytes takes
// two look-ups.
constexpr std::array<std::array<char, 2>, 4096> kPairs = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return pairs;
}();

constexpr auto kFirst = shiftedTable(18);
constexpr auto kSecond = shiftedTable(12);
constexpr auto kThird = shiftedTable(6);
constexpr auto kFourth = shiftedTable(0);

std::uint32_t group(const char* four) {
    return kFirst[static_cast<unsigned char>(four[0])] | kSecond[static_cast<unsigned char>(four[1])] |
           kThird[static_cast<unsigned char>(four[2])] | kFourth[static_cast<unsigned char>(four[3])];
}
}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    char* to = out.data();
    const std::uint8_t* from = bytes.data();
    const std::size_t whole = bytes.size() / 3 * 3;
    for (std::size_t i = 0; i < whole; i += 3, to += 4) {
        const std::uint32_t v = std::uint32_t(from[i]) << 16 | std::uint32_t(from[i + 1]) << 8 | from[i + 2];
        std::memcpy(to, kPairs[v >> 12].data(), 2);
        std::memcpy(to + 2, kPairs[v & 4095].data(), 2);
    }
    if (const std::size_t n = bytes.size() - whole; n > 0) {
        std::uint32_t v = std::uint32_t(from[whole]) << 16;
        if (n > 1) v |= std::uint32_t(from[whole + 1]) << 8;
        to[0] = kAlphabet[v >> 18];
        to[1] = kAlphabet[(v >> 12) & 63];
        to[2] = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        to[3] = '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> decode(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::vector<std::uint8_t>();
    const std::size_t pad = (text[text.size() - 1] == '=') + (text[text.size() - 2] == '=' && text.back() == '=');
    std::vector<std::uint8_t> out(text.size() / 4 * 3 - pad);
    std::uint8_t* to = out.data();
    const char* from = text.data();
    const std::size_t groups = text.size() / 4 - 1;
    // No early exit: the loop stays a straight run.
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < groups; ++i, from += 4, to += 3) {
        const std::uint32_t v = group(from);
        seen |= v;
        to[0] = static_cast<std::uint8_t>(v >> 16);
        to[1] = static_cast<std::uint8_t>(v >> 8);
        to[2] = static_cast<std::uint8_t>(v);
    }
    // The last group: its padding counts as zero bits.
    const char last[4] = {from[0], from[1], pad == 2 ? 'A' : from[2], pad >= 1 ? 'A' : from[3]};
    const std::uint32_t v = group(last);
    seen |= v;
    if (seen & kInvalid) return std::nullopt;
    to[0] = static_cast<std::uint8_t>(v >> 16);
    if (pad < 2) to[1] = static_cast<std::uint8_t>(v >> 8);
    if (pad < 1) to[2] = static_cast<std::uint8_t>(v);
    return out;
}

}  // namespace Base64

}  // namespace velk
