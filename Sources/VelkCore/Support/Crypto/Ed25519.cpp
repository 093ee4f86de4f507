/*
 * Makes Ed25519 keys, signs with them and checks signatures through OpenSSL. The key types hold
 * raw bytes alone; each operation builds a short-lived OpenSSL key from them, so no OpenSSL object
 * is shared between calls. Rejected input gives false or no key, while a failure to generate,
 * derive or sign throws.
 */
#include "VelkCore/Support/Crypto/Ed25519.hpp"
#include "VelkCore/Support/Crypto/OpenSslHandles.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace velk {

namespace {

using openssl::MDCtx;
using openssl::PKey;

PKey publicPKey(std::span<const std::uint8_t> raw) {
    return PKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
}

PKey privatePKey(std::span<const std::uint8_t> raw) {
    return PKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
}

}  // namespace

std::optional<Ed25519PublicKey> Ed25519PublicKey::fromRaw(std::span<const std::uint8_t> bytes) {
    // The key built here is only a trial: it is freed at once, and the bytes are what is kept.
    if (bytes.size() != Ed25519::keyBytes || !publicPKey(bytes)) return std::nullopt;
    Ed25519PublicKey key;
    std::copy(bytes.begin(), bytes.end(), key.raw.begin());
    return key;
}

bool Ed25519PublicKey::isValidSignature(std::span<const std::uint8_t> signature,
                                        std::span<const std::uint8_t> data) const {
    if (signature.size() != Ed25519::signatureBytes) return false;
    // `raw` is a public field and may never have passed fromRaw, so the handle can be empty and is
    // tested below.
    const PKey key = publicPKey(raw);
    MDCtx md(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; the message then goes in whole, in
    // one call.
    if (!key || !md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means valid; OpenSSL reports some errors as negative values, which a plain truth test
    // would accept.
    return EVP_DigestVerify(md.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

Ed25519PrivateKey Ed25519PrivateKey::generate() {
    Ed25519PrivateKey key;
    // Any 32 bytes form an Ed25519 private key, so the random ones need no further check.
    if (RAND_priv_bytes(key.raw_.data(), static_cast<int>(key.raw_.size())) != 1)
        throw std::runtime_error("The system's random source failed.");
    return key;
}

std::optional<Ed25519PrivateKey> Ed25519PrivateKey::fromRaw(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != Ed25519::keyBytes) return std::nullopt;
    Ed25519PrivateKey key;
    std::copy(bytes.begin(), bytes.end(), key.raw_.begin());
    return key;
}

Ed25519PublicKey Ed25519PrivateKey::publicKey() const {
    const PKey key = privatePKey(raw_);
    Ed25519PublicKey result;
    // Goes in as the buffer's room and comes back as the bytes written, hence the comparison after
    // the call.
    std::size_t length = result.raw.size();
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), result.raw.data(), &length) != 1 || length != result.raw.size())
        throw std::runtime_error("OpenSSL refused an Ed25519 key.");
    return result;
}

std::array<std::uint8_t, Ed25519::signatureBytes> Ed25519PrivateKey::signature(
    std::span<const std::uint8_t> data) const {
    const PKey key = privatePKey(raw_);
    MDCtx md(EVP_MD_CTX_new());
    std::array<std::uint8_t, Ed25519::signatureBytes> sig{};
    std::size_t length = sig.size();
    if (!key || !md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(md.get(), sig.data(), &length, data.data(), data.size()) != 1 || length != sig.size())
        throw std::runtime_error("OpenSSL could not make an Ed25519 signature.");
    return sig;
}

}  // namespace velk
