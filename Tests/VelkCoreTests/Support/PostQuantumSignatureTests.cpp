/*
 * Exercises the strict Base64 codec and the ML-DSA-65 key and signature types that carry their
 * keys and seeds as Base64 text. The codec is held to whole padded text, to a cheaper check that
 * looks at characters alone, and to a front decoder that takes as many groups as it can and
 * reports how far it came. The key tests need nothing from OpenSSL beyond lengths and text form.
 * The last two tests are complementary: one runs when the library offers the algorithm, the other
 * when it does not.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"

using namespace velk;

namespace {
// The default fill of 7 serves where only the length matters, such as keys and signatures of a
// right or wrong size.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t v = 7) { return std::vector<std::uint8_t>(n, v); }
}  // namespace

TEST(Base64, StandardPaddedTextOnly) {
    const std::vector<std::uint8_t> raw{'f', 'o', 'o', 'b', 'a'};
    EXPECT_EQ(Base64::encode(raw), "Zm9vYmE=");
    EXPECT_EQ(Base64::decode("Zm9vYmE="), raw);
    // Empty text is a valid encoding of no bytes, so the result holds an empty vector and is not
    // the empty optional that marks a refusal.
    EXPECT_EQ(Base64::decode(""), std::vector<std::uint8_t>{});
    // In turn: padding left off, a line break, text after the padding, padding inside the first
    // group, the URL alphabet's '-', and a group of nothing but padding.
    for (const char* bad : {"Zm9vYmE", "Zm9v\nYmE=", "Zm9vYm==E", "Zm=vYmE=", "Zm9v-mE=", "===="})
        EXPECT_FALSE(Base64::decode(bad)) << bad;
}

TEST(Base64, EveryLengthAndByteRoundTripsAndABadCharacterAnywhereIsRefused) {
    struct Vector {
        const char* raw;
        const char* text;
    };
    for (const Vector& v : {Vector{"f", "Zg=="}, Vector{"fo", "Zm8="}, Vector{"foo", "Zm9v"}, Vector{"foob", "Zm9vYg=="},
                            Vector{"fooba", "Zm9vYmE="}, Vector{"foobar", "Zm9vYmFy"}}) {
        const std::string raw(v.raw);
        EXPECT_EQ(Base64::encode(std::vector<std::uint8_t>(raw.begin(), raw.end())), v.text);
        EXPECT_EQ(Base64::decode(v.text), std::vector<std::uint8_t>(raw.begin(), raw.end())) << v.text;
    }
    std::vector<std::uint8_t> all(256 * 3);
    // 7 is odd, so each block of 256 holds every byte value once, and i / 256 shifts the second
    // and third block by one and two. The 768 bytes encode to 1,024 characters without padding.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    // Lengths 0 to 16 go one by one, then in steps of 61. As 61 leaves 1 when divided by 3, the
    // longer lengths still cycle through no, one and two padding characters.
    for (std::size_t length = 0; length <= all.size(); length += length < 16 ? 1 : 61) {
        const std::vector<std::uint8_t> part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(Base64::decode(Base64::encode(part)), part) << length;
    }
    // A stray character in the middle of a long text, or padding before its end.
    const std::string text = Base64::encode(all);
    // With 1,024 characters these are 0, 5, 512, 1019 and 1023. Position 1019 closes the last
    // group but one, so a '=' there has a whole group after it and must be refused.
    for (const std::size_t at : {std::size_t(0), std::size_t(5), text.size() / 2, text.size() - 5, text.size() - 1}) {
        for (const char bad : {'-', '=', '\0', '\x80'}) {
            if (bad == '=' && at == text.size() - 1) continue;  // padding there is fine
            std::string damaged = text;
            damaged[at] = bad;
            EXPECT_FALSE(Base64::decode(damaged)) << at << " " << int(bad);
        }
    }
    // Every byte value in the middle of a long text: only the alphabet reads,
    // and each of its characters stands for its own six bits.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int c = 0; c < 256; ++c) {
        std::string changed = text;
        // Position 101 is the second character of its group (101 % 4 == 1), so its six bits are
        // split over two bytes. Encoding the result again must give the same text, which shows
        // that no two characters read alike.
        changed[101] = static_cast<char>(c);
        const auto read = Base64::decode(changed);
        const bool inAlphabet = alphabet.find(static_cast<char>(c)) != std::string::npos && c != 0;
        ASSERT_EQ(read.has_value(), inAlphabet) << c;
        if (read) {
            EXPECT_EQ(Base64::encode(*read), changed) << c;
        }
    }
}

TEST(Base64, TextOfTheAlphabetAndPaddingAnywhere) {
    // Here '=' belongs to the accepted set, since isText and textRun look at single characters and
    // not at where padding stands or whether the length is a multiple of four.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    EXPECT_TRUE(Base64::isText(""));
    // Inside a run of 32 and in the short rest after the runs.
    for (const std::size_t at : {std::size_t(3), std::size_t(40), std::size_t(70)}) {
        for (int c = 0; c < 256; ++c) {
            // 75 characters are two runs of 32 and a rest of 11: position 3 lies in the first run,
            // 40 in the second and 70 in the rest.
            std::string text(75, 'Q');
            text[at] = static_cast<char>(c);
            const bool good = c != 0 && alphabet.find(static_cast<char>(c)) != std::string::npos;
            EXPECT_EQ(Base64::isText(text), good) << at << " " << c;
            // The run ends at the first character outside, or with the text.
            EXPECT_EQ(Base64::textRun(text), good ? text.size() : at) << at << " " << c;
        }
    }
    EXPECT_EQ(Base64::textRun(""), 0u);
    // The quote stands right after two full runs of 32, so the count must stop on that boundary
    // and not go on to the 40 letters behind it.
    EXPECT_EQ(Base64::textRun(std::string(64, 'A') + "\"" + std::string(40, 'A')), 64u);
}

TEST(Base64, DecodingAtTheFrontStopsWhereTheBase64Does) {
    // What it takes decodes as the whole-text decoder reads it; it stops at
    // the first group that is not four characters of the alphabet, unless
    // that group is a padded one, which it takes and then stops. Positions
    // are in the first step, across steps of 64, across the stretches it
    // reads (16,384 characters) and in the rest after them.
    std::vector<std::uint8_t> all(40000);
    // The i / 251 term keeps the bytes from repeating every 256, so a stretch that is skipped,
    // doubled or written to the wrong place changes the result.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    // Returns the count taken together with the bytes, so that one comparison checks both.
    const auto frontOf = [](const std::string& text) {
        std::vector<std::uint8_t> bytes;
        const std::size_t taken = Base64::decodeFront(text, bytes);
        return std::pair(taken, bytes);
    };
    // Dereferences without a check, so it may be given only text that the strict decoder accepts,
    // that is, whole groups.
    const auto decoded = [](const std::string& text) { return *Base64::decode(text); };
    // 48 bytes make 64 characters, one step. 12,288 bytes make 16,384, exactly one stretch, and
    // the next two sizes put a padded group with "==" or "=" right after that boundary.
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{48}, std::size_t{12288},
                                   std::size_t{12289}, std::size_t{12290}, all.size()}) {
        const std::string text = Base64::encode(std::span(all).first(size));
        // Whatever follows must not change the count: a closing quote, the end of the text,
        // letters behind a quote, stray padding, or a character from outside the alphabet.
        for (const char* after : {"\"}", "", "\"AAAA", "==", "-"}) {
            EXPECT_EQ(frontOf(text + after), std::pair(text.size(), decoded(text))) << size << " " << after;
        }
    }
    const std::string text = Base64::encode(all);  // 53,336 characters, unpadded
    // The pairs 63 and 64, 16383 and 16384 sit on both sides of a step and of a stretch. 49151
    // ends the third stretch, and 53300 lies in the rest after it.
    for (const std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{63}, std::size_t{64}, std::size_t{16383},
                                 std::size_t{16384}, std::size_t{16386}, std::size_t{49151}, std::size_t{53300},
                                 text.size() - 1}) {
        for (const char stop : {'=', '"', '\0', '\x80', '\\'}) {
            std::string cut = text;
            cut[at] = stop;
            // Rounds down to the start of the group that holds the changed character: 16386 gives
            // 16384, so the two good characters before it in that group are not taken either.
            const std::size_t whole = at / 4 * 4;
            const std::string prefix = cut.substr(0, whole);
            // '=' ends a padded group only in the third or fourth place.
            const std::size_t padded = whole + 4;
            // Only one '=' is written, so only the fourth place makes a padded group. At 16383 the
            // count becomes 16384; at 16386, the third place, a letter still follows and the count
            // stays 16384, the start of that group.
            const bool closes = stop == '=' && at % 4 == 3;
            const std::size_t expected = closes ? padded : whole;
            EXPECT_EQ(frontOf(cut), std::pair(expected, decoded(cut.substr(0, expected)))) << at << " " << int(stop);
        }
    }
    // A group cut by the end of the text is left.
    EXPECT_EQ(frontOf(text.substr(0, 20001)), std::pair(std::size_t{20000}, decoded(text.substr(0, 20000))));
    // A padded group ends the Base64 even when a well-formed group follows it.
    EXPECT_EQ(frontOf("Zm9vYg==Zm9v"), std::pair(std::size_t{8}, decoded("Zm9vYg==")));
    // A letter after '=' spoils the whole group, so nothing is taken, not even the byte that "Zg"
    // would give.
    EXPECT_EQ(frontOf("Zg=A"), std::pair(std::size_t{0}, std::vector<std::uint8_t>{}));
    EXPECT_EQ(frontOf(""), std::pair(std::size_t{0}, std::vector<std::uint8_t>{}));
}

TEST(PostQuantumPublicKey, FormOfTheKey) {
    // The form check is by length: 1,952 bytes of 7 pass as a key although no key pair produced
    // them.
    EXPECT_TRUE(PostQuantumPublicKey::fromRaw(bytes(1952)));
    EXPECT_FALSE(PostQuantumPublicKey::fromRaw(bytes(1951)));
    EXPECT_FALSE(PostQuantumPublicKey::fromBase64(Base64::encode(bytes(1951))));
    EXPECT_FALSE(PostQuantumPublicKey::fromBase64(Base64::encode(bytes(1953))));
    EXPECT_FALSE(PostQuantumPublicKey::fromBase64("not base64"));
    const auto a = PostQuantumPublicKey::fromRaw(bytes(1952));
    const auto b = PostQuantumPublicKey::fromBase64(Base64::encode(bytes(1952)));
    // Both optionals must hold a key before they are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // A signature one byte short of 3,309 is answered with false and not with an exception,
    // whether or not the library has the algorithm.
    EXPECT_FALSE(a->isValidSignature(bytes(3308), bytes(3)));
}

TEST(PostQuantumPrivateKey, FormOfTheSeed) {
    using Case = PostQuantumSignatureError::Case;
    // Runs the call and returns the case it threw, or an empty optional when nothing was thrown,
    // so a missing exception fails the comparison. Exceptions of other types pass through and fail
    // the test.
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
    // A 32-byte seed can be held and written as text without the algorithm being available, so
    // this test needs no skip.
    const PostQuantumPrivateKey key(bytes(32, 1));
    EXPECT_EQ(PostQuantumPrivateKey::fromBase64(key.seedBase64()).seed(), key.seed());
}

TEST(PostQuantumSignature, UnavailableRoad) {
    if (PostQuantumSignature::isAvailable()) GTEST_SKIP() << "this OpenSSL offers ML-DSA-65";
    // Generating throws, while the calls below on a key that already exists return an empty
    // optional or false.
    EXPECT_THROW(PostQuantumPrivateKey::generate(), PostQuantumSignatureError);
    const PostQuantumPrivateKey key(bytes(32, 1));
    EXPECT_FALSE(key.publicKeyBase64());
    EXPECT_FALSE(key.signature(bytes(10)));
    // The signature has the full 3,309 bytes, so its length cannot be the reason for the refusal.
    EXPECT_FALSE(PostQuantumPublicKey::fromRaw(bytes(1952))->isValidSignature(bytes(3309), bytes(10)));
}

TEST(PostQuantumSignature, SignAndVerify) {
    if (!PostQuantumSignature::isAvailable())
        GTEST_SKIP() << "the OpenSSL in use has no ML-DSA-65 (it arrived in OpenSSL 3.5)";
    const auto key = PostQuantumPrivateKey::generate();
    const auto copy = PostQuantumPrivateKey::fromBase64(key.seedBase64());
    const auto publicText = key.publicKeyBase64();
    ASSERT_TRUE(publicText);
    // The seed alone fixes the public key, so a private key restored from its text must give the
    // same one.
    EXPECT_EQ(copy.publicKeyBase64(), publicText);
    const auto publicKey = PostQuantumPublicKey::fromBase64(*publicText);
    ASSERT_TRUE(publicKey);

    const std::vector<std::uint8_t> document{'f', 'e', 'e', 'd'};
    // The restored key signs and the original's public key verifies, which ties both halves of the
    // seed's round trip together.
    const auto signature = copy.signature(document);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), PostQuantumSignature::signatureBytes);
    EXPECT_TRUE(publicKey->isValidSignature(*signature, document));
    // bytes(4) is as long as the document, so only the content differs.
    EXPECT_FALSE(publicKey->isValidSignature(*signature, bytes(4)));
    auto damaged = *signature;
    // Flips a single bit and leaves the length right, so the refusal has to come from the
    // verification itself.
    damaged[100] ^= 1;
    EXPECT_FALSE(publicKey->isValidSignature(damaged, document));
    EXPECT_FALSE(publicKey->isValidSignature(std::span(*signature).first(3308), document));
}
