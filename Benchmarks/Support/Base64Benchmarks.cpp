// Base64 of a large plug-in state (the live session's snapshots carry them)
// on each processor road of ours, against OpenSSL's block coder on the same
// text in the same run: our roads stay only while OpenSSL takes more than
// 1.2 times as long.

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "csimd_cpu.h"

namespace {

std::vector<std::uint8_t> pluginState(std::size_t bytes) {
    std::vector<std::uint8_t> state(bytes);
    for (std::size_t i = 0; i < bytes; ++i) state[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    return state;
}

// The road of `state.range(1)` (0 baseline, 1 AVX2, 2 AVX-512), or false
// (the benchmark skipped) where the processor has not got it.
bool takeLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(1));
    if (level > csimd_machine_cpu_level()) {
        state.SkipWithError("this processor cannot take the road");
        return false;
    }
    csimd_set_cpu_level(level);
    return true;
}

// decodeFront over a state's text as the live reader meets it (the string's
// closing quote after it), against EVP_DecodeBlock of the same text into a
// buffer of its size.
void BM_Base64DecodePluginState(benchmark::State& state) {
    const auto bytes = pluginState(static_cast<std::size_t>(state.range(0)));
    const std::string text = velk::Base64::encode(bytes) + "\"}";
    if (!takeLevel(state)) return;
    std::vector<std::uint8_t> decoded;
    const double ours = velk::bench::bestIterationSeconds(state, [&] { velk::Base64::decodeFront(text, decoded); });
    csimd_set_cpu_level(CSIMD_LEVEL_AVX512);  // the processor's own again
    std::vector<std::uint8_t> library(text.size() / 4 * 3);
    int made = 0;
    const double openssl = velk::bench::bestSeconds(
        [&] {
            made = EVP_DecodeBlock(library.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size() - 2));
        },
        10);
    library.resize(bytes.size());
    if (decoded != bytes || made < 0 || library != bytes) state.SkipWithError("a decoder lost the state");
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["openssl_ms"] = openssl * 1e3;
    state.counters["ratio_to_openssl"] = ours / openssl;
}
BENCHMARK(BM_Base64DecodePluginState)
    ->ArgsProduct({{1 << 20, 16 << 20}, {0, 1, 2}})
    ->ArgNames({"bytes", "level"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// decode of a whole text (a state in an effects file), against the same
// EVP_DecodeBlock.
void BM_Base64DecodeWholeText(benchmark::State& state) {
    const auto bytes = pluginState(static_cast<std::size_t>(state.range(0)));
    const std::string text = velk::Base64::encode(bytes);
    if (!takeLevel(state)) return;
    std::optional<std::vector<std::uint8_t>> decoded;
    const double ours = velk::bench::bestIterationSeconds(state, [&] { decoded = velk::Base64::decode(text); });
    csimd_set_cpu_level(CSIMD_LEVEL_AVX512);  // the processor's own again
    std::vector<std::uint8_t> library(text.size() / 4 * 3);
    const double openssl = velk::bench::bestSeconds(
        [&] {
            EVP_DecodeBlock(library.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
        },
        10);
    library.resize(bytes.size());
    if (!decoded || *decoded != bytes || library != bytes) state.SkipWithError("a decoder lost the state");
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["openssl_ms"] = openssl * 1e3;
    state.counters["ratio_to_openssl"] = ours / openssl;
}
BENCHMARK(BM_Base64DecodeWholeText)
    ->ArgsProduct({{1 << 20, 16 << 20}, {0, 1, 2}})
    ->ArgNames({"bytes", "level"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// encode of the same states, against EVP_EncodeBlock into a buffer of the
// text's size.
void BM_Base64EncodePluginState(benchmark::State& state) {
    const auto bytes = pluginState(static_cast<std::size_t>(state.range(0)));
    if (!takeLevel(state)) return;
    std::string text;
    const double ours = velk::bench::bestIterationSeconds(state, [&] { text = velk::Base64::encode(bytes); });
    csimd_set_cpu_level(CSIMD_LEVEL_AVX512);
    std::string library(velk::Base64::encodedSize(bytes.size()) + 1, '\0');
    const double openssl = velk::bench::bestSeconds(
        [&] {
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(library.data()), bytes.data(),
                            static_cast<int>(bytes.size()));
        },
        10);
    library.pop_back();
    if (text != library) state.SkipWithError("the two texts differ");
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["openssl_ms"] = openssl * 1e3;
    state.counters["ratio_to_openssl"] = ours / openssl;
}
BENCHMARK(BM_Base64EncodePluginState)
    ->ArgsProduct({{1 << 20, 16 << 20}, {0, 1, 2}})
    ->ArgNames({"bytes", "level"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
