/*
 * Streams input through one OpenSSL digest context, set up at construction and freed with the
 * object.
 */
#include "VelkCore/Support/Crypto/Sha256.hpp"

#include <new>
#include <span>

#include <openssl/evp.h>

#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk {

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    // A failed setup throws as well, so every constructed object can take data at once.
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

void Sha256::update(const void* data, std::size_t count) {
    if (count > 0) EVP_DigestUpdate(ctx_.get(), data, count);
}

// Finalizes the context, which nothing here starts again: hash further data with a new object.
std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    unsigned length = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length);
    return digest;
}

std::string Sha256::finishHex() {
    auto digest = finish();
    return hexString(std::span(digest.data(), digest.size()));
}

}  // namespace velk
