#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"

using namespace velk;

namespace {
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t v = 7) { return std::vector<std::uint8_t>(n, v); }
}  // namespace

TEST(Base64, StandardPaddedTextOnly) {
    const std::vector<std::uint8_t> raw{'f', 'o', 'o', 'b', 'a'};
    EXPECT_EQ(Base64::encode(raw), "Zm9vYmE=");
    EXPECT_EQ(Base64::decode("Zm9vYmE="), raw);
    EXPECT_EQ(Base64::decode(""), std::vector<std::uint8_t>{});
    for (const char* bad : {"Zm9vYmE", "Zm9v\nYmE=", "Zm9vYm==E", "Zm=vYmE=", "Zm9v-mE=", "===="})
        EXPECT_FALSE(Base64::decode(bad)) << bad;
}

TEST(PostQuantumPublicKey, FormOfTheKey) {
    EXPECT_TRUE(PostQuantumPublicKey::fromRaw(bytes(1952)));
    EXPECT_FALSE(PostQuantumPublicKey::fromRaw(bytes(1951)));
    EXPECT_FALSE(PostQuantumPublicKey::fromBase64(Base64::encode(bytes(1951))));
    EXPECT_FALSE(PostQuantumPublicKey::fromBase64(Base64::encode(bytes(1953))));
    EXPECT_FALSE(PostQuantumPublicKey::fromBase64("not base64"));
    const auto a = PostQuantumPublicKey::fromRaw(bytes(1952));
    const auto b = PostQuantumPublicKey::fromBase64(Base64::encode(bytes(1952)));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_FALSE(a->isValidSignature(bytes(3308), bytes(3)));
}

TEST(PostQuantumPrivateKey, FormOfTheSeed) {
    using Case = PostQuantumSignatureError::Case;
    auto caseOf = [](auto&& make) {
        try {
            make();
        } catch (const PostQuantumSignatureError& e) {
            return std::optional(e.errorCase());
        }
        return std::optional<Case>();
    };
    EXPECT_EQ(caseOf([] { PostQuantumPrivateKey(bytes(31)); }), Case::badKey);
    EXPECT_EQ(caseOf([] { PostQuantumPrivateKey::fromBase64(Base64::encode(bytes(33))); }), Case::badKey);
    EXPECT_EQ(caseOf([] { PostQuantumPrivateKey::fromBase64("???"); }), Case::badKey);
    const PostQuantumPrivateKey key(bytes(32, 1));
    EXPECT_EQ(PostQuantumPrivateKey::fromBase64(key.seedBase64()).seed(), key.seed());
}

TEST(PostQuantumSignature, UnavailableRoad) {
    if (PostQuantumSignature::isAvailable()) GTEST_SKIP() << "this OpenSSL offers ML-DSA-65";
    EXPECT_THROW(PostQuantumPrivateKey::generate(), PostQuantumSignatureError);
    const PostQuantumPrivateKey key(bytes(32, 1));
    EXPECT_FALSE(key.publicKeyBase64());
    EXPECT_FALSE(key.signature(bytes(10)));
    EXPECT_FALSE(PostQuantumPublicKey::fromRaw(bytes(1952))->isValidSignature(bytes(3309), bytes(10)));
}

TEST(PostQuantumSignature, SignAndVerify) {
    if (!PostQuantumSignature::isAvailable())
        GTEST_SKIP() << "the OpenSSL in use has no ML-DSA-65 (it arrived in OpenSSL 3.5)";
    const auto key = PostQuantumPrivateKey::generate();
    const auto copy = PostQuantumPrivateKey::fromBase64(key.seedBase64());
    const auto publicText = key.publicKeyBase64();
    ASSERT_TRUE(publicText);
    EXPECT_EQ(copy.publicKeyBase64(), publicText);
    const auto publicKey = PostQuantumPublicKey::fromBase64(*publicText);
    ASSERT_TRUE(publicKey);

    const std::vector<std::uint8_t> document{'f', 'e', 'e', 'd'};
    const auto signature = copy.signature(document);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), PostQuantumSignature::signatureBytes);
    EXPECT_TRUE(publicKey->isValidSignature(*signature, document));
    EXPECT_FALSE(publicKey->isValidSignature(*signature, bytes(4)));
    auto damaged = *signature;
    damaged[100] ^= 1;
    EXPECT_FALSE(publicKey->isValidSignature(damaged, document));
    EXPECT_FALSE(publicKey->isValidSignature(std::span(*signature).first(3308), document));
}
