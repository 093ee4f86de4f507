#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "VelkCore/Support/Crypto/OpenSslHandles.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include "csimd_cpu.h"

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

// A character of the alphabet or '='.
constexpr bool isTextCharacter(char c) { return c == '=' || !(kFirst[static_cast<unsigned char>(c)] & kInvalid); }

// The characters before the first one outside the alphabet and '=' from
// `at` on: eight a step while all of them are, then one by one.
constexpr auto kTextCharacters = [] {
    std::array<std::uint8_t, 256> text{};
    for (std::size_t c = 0; c < 256; ++c) text[c] = isTextCharacter(static_cast<char>(c)) ? 1 : 0;
    return text;
}();
std::size_t textRunFrom(std::string_view text, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (; at + 8 <= text.size(); at += 8) {
        std::uint8_t all = 1;
        for (std::size_t k = 0; k < 8; ++k) all &= kTextCharacters[p[at + k]];
        if (!all) break;
    }
    while (at < text.size() && kTextCharacters[p[at]]) ++at;
    return at;
}

#if defined(__x86_64__)
// The roads are chosen by the kernels' processor level, so VELK_CPU_LEVEL
// (and the tests) steer them too. From the AVX2 level 24 bytes become 32
// characters a step and back (W. Muła and D. Lemire's method); the tables
// above do the rest.
bool hasAVX2() { return csimd_cpu_level() >= CSIMD_LEVEL_AVX2; }

// From the AVX-512 level (which has VBMI), 48 bytes become 64 characters a
// step and back (the same authors' byte-permute method), near the speed of
// a copy; the AVX2 steps and the tables do the rest.
bool hasVBMI() { return csimd_cpu_level() >= CSIMD_LEVEL_AVX512; }

// Each 32-bit lane gathers its group's three bytes as b1 b0 b2 b1, from
// which the multishift takes the four sextets; packing takes the three
// bytes of each decoded lane back in order.
constexpr std::array<std::uint8_t, 64> kSpreadGroups = [] {
    std::array<std::uint8_t, 64> spread{};
    for (std::size_t lane = 0; lane < 16; ++lane) {
        spread[4 * lane] = static_cast<std::uint8_t>(3 * lane + 1);
        spread[4 * lane + 1] = static_cast<std::uint8_t>(3 * lane);
        spread[4 * lane + 2] = static_cast<std::uint8_t>(3 * lane + 2);
        spread[4 * lane + 3] = static_cast<std::uint8_t>(3 * lane + 1);
    }
    return spread;
}();
constexpr std::array<std::uint8_t, 64> kPackGroups = [] {
    std::array<std::uint8_t, 64> pack{};
    for (std::size_t i = 0; i < 48; ++i) pack[i] = static_cast<std::uint8_t>(4 * (i / 3) + 2 - i % 3);
    return pack;
}();
// A character's six bits, or 0x80 outside the alphabet; '=' counts as
// valid in the run table only.
constexpr std::array<std::uint8_t, 128> sextetTable(bool paddingValid) {
    std::array<std::uint8_t, 128> table{};
    for (auto& entry : table) entry = 0x80;
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    if (paddingValid) table['='] = 0;
    return table;
}
constexpr auto kSextets = sextetTable(false);
constexpr auto kRunSextets = sextetTable(true);

// Encodes while at least 64 bytes are left (each step reads 16 past its
// 48); returns how many bytes it took.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t encodeVBMI(const std::uint8_t* from,
                                                                               std::size_t size, char* to) {
    const __m512i spread = _mm512_loadu_si512(kSpreadGroups.data());
    const __m512i alphabet = _mm512_loadu_si512(kAlphabet);
    const __m512i shifts = _mm512_set1_epi64(0x3036242a1016040a);
    // The zero-masking forms with every lane kept: the plain ones start from
    // an undefined value that GCC 12 warns of.
    const auto all = static_cast<__mmask64>(~0ull);
    std::size_t done = 0;
    for (; done + 64 <= size; done += 48, to += 64) {
        const __m512i in = _mm512_maskz_permutexvar_epi8(all, spread, _mm512_loadu_si512(from + done));
        const __m512i sixes = _mm512_maskz_multishift_epi64_epi8(all, shifts, in);
        _mm512_storeu_si512(to, _mm512_maskz_permutexvar_epi8(all, sixes, alphabet));
    }
    return done;
}

// Decodes whole steps of 64 characters while the output has room for the
// 64 bytes each step stores (48 of them its own), up to the first character
// outside the alphabet; how many characters it took, whole groups of four.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t decodeFrontVBMI(const char* from, std::size_t size,
                                                                                    std::uint8_t* to, std::size_t room) {
    const __m512i lowTable = _mm512_loadu_si512(kSextets.data());
    const __m512i highTable = _mm512_loadu_si512(kSextets.data() + 64);
    const __m512i pack = _mm512_loadu_si512(kPackGroups.data());
    const auto all = static_cast<__mmask64>(~0ull);
    std::size_t done = 0;
    for (std::size_t made = 0; done + 64 <= size && made + 64 <= room; done += 64, made += 48) {
        const __m512i text = _mm512_loadu_si512(from + done);
        const __m512i sixes = _mm512_permutex2var_epi8(lowTable, text, highTable);
        const std::uint64_t bad = _mm512_movepi8_mask(_mm512_or_si512(sixes, text));
        const __m512i pairs = _mm512_maddubs_epi16(sixes, _mm512_set1_epi32(0x01400140));
        const __m512i triples = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
        _mm512_storeu_si512(to + made, _mm512_maskz_permutexvar_epi8(all, pack, triples));
        if (bad != 0) return done + static_cast<std::size_t>(__builtin_ctzll(bad)) / 4 * 4;
    }
    return done;
}

// The same steps, all of them or none: how many characters they took, or
// none when one is outside the alphabet.
std::optional<std::size_t> decodeVBMI(const char* from, std::size_t size, std::uint8_t* to, std::size_t room) {
    const std::size_t steps = std::min(size / 64, room < 64 ? 0 : (room - 64) / 48 + 1);
    const std::size_t done = decodeFrontVBMI(from, steps * 64, to, room);
    if (done < steps * 64) return std::nullopt;
    return done;
}

// The characters of the whole steps of 64 before the first one outside the
// alphabet and '='; all of them when there is none.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t textRunVBMI(const char* from, std::size_t steps) {
    const __m512i lowTable = _mm512_loadu_si512(kRunSextets.data());
    const __m512i highTable = _mm512_loadu_si512(kRunSextets.data() + 64);
    for (std::size_t step = 0; step < steps; ++step) {
        const __m512i text = _mm512_loadu_si512(from + step * 64);
        const __m512i sixes = _mm512_permutex2var_epi8(lowTable, text, highTable);
        const std::uint64_t bad = _mm512_movepi8_mask(_mm512_or_si512(sixes, text));
        if (bad != 0) return step * 64 + static_cast<std::size_t>(__builtin_ctzll(bad));
    }
    return steps * 64;
}

// Encodes while at least 28 bytes are left (each step reads 4 past its 24);
// returns how many bytes it took.
__attribute__((target("avx2"))) std::size_t encodeWide(const std::uint8_t* from, std::size_t size, char* to) {
    const __m256i reshuffle = _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 10, 11, 9, 10, 7, 8, 6,
                                              7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71, -4,
                                             -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    std::size_t done = 0;
    for (; done + 28 <= size; done += 24, to += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done + 12));
        const __m256i in = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), reshuffle);
        const __m256i upper = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)),
                                                 _mm256_set1_epi32(0x04000040));
        const __m256i lower = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)),
                                                 _mm256_set1_epi32(0x01000010));
        const __m256i sixes = _mm256_or_si256(upper, lower);
        __m256i index = _mm256_subs_epu8(sixes, _mm256_set1_epi8(51));
        index = _mm256_sub_epi8(index, _mm256_cmpgt_epi8(sixes, _mm256_set1_epi8(25)));
        const __m256i text = _mm256_add_epi8(sixes, _mm256_shuffle_epi8(offsets, index));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), text);
    }
    return done;
}

// Decodes whole steps of 32 characters while the output has room for the
// 32 bytes each step stores (24 of them its own); returns how many
// characters it took, or none when one is outside the alphabet.
__attribute__((target("avx2"))) std::optional<std::size_t> decodeWide(const char* from, std::size_t size,
                                                                       std::uint8_t* to, std::size_t room) {
    const __m256i lowBits = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                             0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                             0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highBits = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i shifts = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                            -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2F);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                                          9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    std::size_t done = 0;
    for (std::size_t made = 0; done + 32 <= size && made + 32 <= room; done += 32, made += 24) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + done));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), slash);
        const __m256i low = _mm256_and_si256(text, slash);
        const __m256i flags = _mm256_and_si256(_mm256_shuffle_epi8(lowBits, low), _mm256_shuffle_epi8(highBits, high));
        if (!_mm256_testz_si256(flags, flags)) return std::nullopt;
        const __m256i shift = _mm256_shuffle_epi8(shifts, _mm256_add_epi8(_mm256_cmpeq_epi8(text, slash), high));
        const __m256i sixes = _mm256_add_epi8(text, shift);
        const __m256i pairs = _mm256_maddubs_epi16(sixes, _mm256_set1_epi32(0x01400140));
        const __m256i triples = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(triples, pack), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + made), bytes);
    }
    return done;
}

// 0xFF for each of 32 characters that is of the alphabet or '=', 0 for any
// other; the same nibble tables as decodeWide.
__attribute__((target("avx2"), always_inline)) inline __m256i textBytesWide(const char* from) {
    const __m256i lowBits = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                             0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                             0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highBits = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i slash = _mm256_set1_epi8(0x2F);
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), slash);
    const __m256i low = _mm256_and_si256(text, slash);
    const __m256i flags = _mm256_and_si256(_mm256_shuffle_epi8(lowBits, low), _mm256_shuffle_epi8(highBits, high));
    return _mm256_or_si256(_mm256_cmpeq_epi8(flags, _mm256_setzero_si256()),
                           _mm256_cmpeq_epi8(text, _mm256_set1_epi8('=')));
}

// Whether 32 characters a step are all of the alphabet or '='.
__attribute__((target("avx2"))) bool isTextWide(const char* from, std::size_t steps) {
    __m256i allGood = _mm256_set1_epi8(-1);
    for (std::size_t step = 0; step < steps; ++step)
        allGood = _mm256_and_si256(allGood, textBytesWide(from + step * 32));
    return _mm256_movemask_epi8(allGood) == -1;
}

// The characters of the whole steps of 32 before the first one outside the
// alphabet and '='; all of them when there is none.
__attribute__((target("avx2"))) std::size_t textRunWide(const char* from, std::size_t steps) {
    for (std::size_t step = 0; step < steps; ++step) {
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(textBytesWide(from + step * 32)));
        if (mask != 0xFFFFFFFFu) return step * 32 + static_cast<std::size_t>(__builtin_ctz(~mask));
    }
    return steps * 32;
}
#endif
}  // namespace

bool isText(std::string_view text) {
    std::size_t from = 0;
#if defined(__x86_64__)
    if (hasAVX2()) {
        if (!isTextWide(text.data(), text.size() / 32)) return false;
        from = text.size() / 32 * 32;
    }
#endif
    return textRunFrom(text, from) == text.size();
}

std::size_t textRun(std::string_view text) {
    std::size_t at = 0;
#if defined(__x86_64__)
    if (hasVBMI()) {
        at = textRunVBMI(text.data(), text.size() / 64);
        if (at < text.size() / 64 * 64) return at;
    }
    if (hasAVX2()) {
        at += textRunWide(text.data() + at, (text.size() - at) / 32);
        if (at < text.size() / 32 * 32) return at;
    }
#endif
    return textRunFrom(text, at);
}

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out(encodedSize(bytes.size()), '\0');
    encodeInto(bytes, out.data());
    return out;
}

void encodeInto(std::span<const std::uint8_t> bytes, char* to) {
    const std::uint8_t* from = bytes.data();
    const std::size_t whole = bytes.size() / 3 * 3;
    std::size_t i = 0;
#if defined(__x86_64__)
    if (hasVBMI()) {
        i = encodeVBMI(from, bytes.size(), to);
        to += i / 3 * 4;
    }
    if (hasAVX2()) {
        const std::size_t wide = encodeWide(from + i, bytes.size() - i, to);
        i += wide;
        to += wide / 3 * 4;
    }
#endif
    for (; i < whole; i += 3, to += 4) {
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
}

namespace {

// The padding of a text's last group of four.
std::size_t paddingOf(const char* four) { return (four[3] == '=') + (four[2] == '=' && four[3] == '='); }

// The last group of a text, its padding counting as zero bits: its bytes at
// `to`; false when it is not Base64.
bool decodeLastGroup(const char* four, std::uint8_t* to) {
    const std::size_t pad = paddingOf(four);
    const char last[4] = {four[0], four[1], pad == 2 ? 'A' : four[2], pad >= 1 ? 'A' : four[3]};
    const std::uint32_t v = group(last);
    if (v & kInvalid) return false;
    to[0] = static_cast<std::uint8_t>(v >> 16);
    if (pad < 2) to[1] = static_cast<std::uint8_t>(v >> 8);
    if (pad < 1) to[2] = static_cast<std::uint8_t>(v);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::vector<std::uint8_t>();
    const std::size_t pad = paddingOf(text.data() + text.size() - 4);
    std::vector<std::uint8_t> out(text.size() / 4 * 3 - pad);
    std::uint8_t* to = out.data();
    const char* from = text.data();
    const std::size_t groups = text.size() / 4 - 1;
    // No early exit: the loop stays a straight run.
    std::uint32_t seen = 0;
    std::size_t i = 0;
#if defined(__x86_64__)
    if (hasVBMI()) {
        const auto taken = decodeVBMI(from, groups * 4, to, out.size());
        if (!taken) return std::nullopt;
        i = *taken / 4;
        from += *taken;
        to += *taken / 4 * 3;
    }
    if (hasAVX2()) {
        const auto taken = decodeWide(from, (groups - i) * 4, to, out.size() - i * 3);
        if (!taken) return std::nullopt;
        i += *taken / 4;
        from += *taken;
        to += *taken / 4 * 3;
    }
#endif
    for (; i < groups; ++i, from += 4, to += 3) {
        const std::uint32_t v = group(from);
        seen |= v;
        to[0] = static_cast<std::uint8_t>(v >> 16);
        to[1] = static_cast<std::uint8_t>(v >> 8);
        to[2] = static_cast<std::uint8_t>(v);
    }
    if ((seen & kInvalid) || !decodeLastGroup(from, to)) return std::nullopt;
    return out;
}

namespace {

#if defined(__x86_64__)
// Characters decoded a stretch at a time: checked and decoded in one pass,
// then appended from the cache. A multiple of 64.
constexpr std::size_t kFrontStretch = 16384;
#endif

}  // namespace

std::size_t decodeFront(std::string_view text, std::vector<std::uint8_t>& to) {
    to.clear();
#if defined(__x86_64__)
    if (hasVBMI()) {
        // Room for the most the text could hold, never cleared: the bytes are
        // written once, and the room a shorter run leaves is given back.
        to.reserve(text.size() / 4 * 3);
        std::array<std::uint8_t, kFrontStretch / 4 * 3 + 64> stretch;
        std::size_t at = 0;
        for (;;) {
            const std::size_t size = std::min(kFrontStretch, (text.size() - at) / 4 * 4);
            std::size_t taken = decodeFrontVBMI(text.data() + at, size, stretch.data(), stretch.size());
            for (; taken + 4 <= size; taken += 4) {
                const std::uint32_t v = group(text.data() + at + taken);
                if (v & kInvalid) break;
                std::uint8_t* const three = stretch.data() + taken / 4 * 3;
                three[0] = static_cast<std::uint8_t>(v >> 16);
                three[1] = static_cast<std::uint8_t>(v >> 8);
                three[2] = static_cast<std::uint8_t>(v);
            }
            to.insert(to.end(), stretch.data(), stretch.data() + taken / 4 * 3);
            at += taken;
            if (taken < kFrontStretch) break;
        }
        std::uint8_t last[3];
        if (text.size() - at >= 4 && text[at + 3] == '=' && decodeLastGroup(text.data() + at, last)) {
            to.insert(to.end(), last, last + 3 - paddingOf(text.data() + at));
            at += 4;
        }
        if (to.capacity() - to.size() > to.size() / 8) to.shrink_to_fit();
        return at;
    }
#endif
    // The whole groups before the first character outside the alphabet ('='
    // too), and then the group it stands in where that is a padded one ('='
    // third and fourth, or fourth).
    const std::string_view run = text.substr(0, textRun(text));
    const std::size_t plain = std::min(run.find('='), run.size());
    std::size_t taken = plain / 4 * 4;
    if (text.size() - taken >= 4 && plain - taken >= 2 && text[taken + 3] == '=' &&
        (plain == taken + 3 || text[taken + 2] == '='))
        taken += 4;
    auto decoded = decode(text.substr(0, taken));
    if (!decoded) return 0;
    to = std::move(*decoded);
    return taken;
}

}  // namespace Base64

}  // namespace velk
