// Model fingerprints and cached model loads, each beside its lower bound.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelFingerprint.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"

namespace {

namespace fs = std::filesystem;
using velk::bench::TempFolder;

// The byte at i is (i * 131 + seed) modulo 256. As 131 is odd, any 256 bytes in a row hold every
// value once. With seed 3 the string starts 3, 134, 9, the last being 265 cut to 8 bits.
std::string patternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) & 0xFF);
    return bytes;
}

// A package with io.json and a 500 MB weight file, written in full so the
// reads hit real pages (warm cache after the first iteration).
void BM_ModelFingerprint500MB(benchmark::State& state) {
    constexpr std::size_t size = 500'000'000;
    // One block is 1 MiB. It is the write size here and also the length of the head and the tail
    // read back below.
    constexpr std::size_t block = 1 << 20;
    TempFolder folder;
    const fs::path package = folder.path() / "CLAPAudio.ptpackage";
    fs::create_directories(package);
    const std::string io = R"({"inputs": [], "outputs": []})";
    std::ofstream(package / "io.json") << io;
    {
        // The inner scope closes the stream, so every byte has left its buffer before the file is
        // read again.
        std::ofstream out(package / "model.pt", std::ios::binary);
        const std::string chunk = patternBytes(block, 3);
        // The size is no multiple of the block: 476 full blocks make 499,122,176 bytes, and
        // std::min cuts the 477th write to the remaining 877,824.
        for (std::size_t written = 0; written < size; written += block) {
            out.write(chunk.data(), static_cast<std::streamsize>(std::min(block, size - written)));
        }
    }
    // The bytes the fingerprint reads, already in memory.
    std::string weights;
    {
        std::ifstream in(package / "model.pt", std::ios::binary);
        weights.resize(block);
        in.read(weights.data(), static_cast<std::streamsize>(block));
        std::string tail(block, '\0');
        // The tail starts at byte 498,951,424, which is inside a written block, so it spans the
        // seam between two copies of the chunk.
        in.seekg(static_cast<std::streamoff>(size - block));
        in.read(tail.data(), static_cast<std::streamsize>(block));
        weights += tail;
    }
    // Each file contributes its name, its size and its content, parted by bars. It begins
    // "/io.json|29|", and the weights bring their full size of 500000000 but only 2 MiB of
    // content, the first and last block.
    const std::string stream = "/io.json|" + std::to_string(io.size()) + "|" + io + "/model.pt|" +
                               std::to_string(size) + "|" + weights;

    const double fingerprint = velk::bench::bestIterationSeconds(
        state, [&] { benchmark::DoNotOptimize(velk::ModelFingerprint::of(package)); });
    const double sha = velk::bench::bestSeconds(
        [&] {
            // A new hash for each run, so each digests the same stream from the empty state.
            velk::Sha256 hash;
            hash.update(stream.data(), stream.size());
            benchmark::DoNotOptimize(hash.finish());
        },
        20);
    state.counters["fingerprint_ms"] = fingerprint * 1e3;
    state.counters["sha256_ms"] = sha * 1e3;
    // Both times are in seconds, so the ratio has no unit. A value of 1 would mean that finding
    // and reading the files costs nothing beyond the hashing.
    state.counters["ratio"] = fingerprint / sha;
}
BENCHMARK(BM_ModelFingerprint500MB)->Unit(benchmark::kMillisecond)->Iterations(20);

// A load by name whose compiled copy is cached (staleness check, guard
// marker written and removed, loaded set) against the runtime's bare load of
// the same compiled copy.
void BM_ModelCachedLoad(benchmark::State& state) {
    TempFolder folder;
    const fs::path models = folder.path() / "models";
    ::setenv("TESSMERE_MODELS_DIR", models.c_str(), 1);
    ::setenv("TESSMERE_LAUNCH_GUARD_DIR", (folder.path() / "guard").c_str(), 1);
    // The folder must exist before the copy, which creates only the last level of its target.
    fs::create_directories(models);
    // The small fixture takes the name that the loads below ask for.
    fs::copy(fs::path(VELK_MODEL_FIXTURES) / "Tiny.ptpackage", models / "CLAPAudio.ptpackage",
             fs::copy_options::recursive);
    velk::ModelRuntime& runtime = velk::ModelRuntime::torch();
    // This load stays outside the timed loop, so the compile doesn't count as a cached load.
    velk::ModelLocator::load("CLAPAudio", velk::MLComputeUnits::cpuOnly, {}, runtime);  // compiles once

    const double cached = velk::bench::bestIterationSeconds(state, [&] {
        benchmark::DoNotOptimize(velk::ModelLocator::load("CLAPAudio", velk::MLComputeUnits::cpuOnly, {}, runtime));
    });
    // Asked for with the same folder that the environment variable names, so the bare load opens
    // the copy the loads by name left there.
    const fs::path entry = velk::ModelLocator::compiledCache("CLAPAudio", models);
    const double bare = velk::bench::bestSeconds(
        [&] { benchmark::DoNotOptimize(runtime.load(entry, velk::MLComputeUnits::cpuOnly)); }, 20);
    state.counters["cached_load_ms"] = cached * 1e3;
    state.counters["runtime_load_ms"] = bare * 1e3;
    state.counters["ratio"] = cached / bare;
    ::unsetenv("TESSMERE_MODELS_DIR");
    ::unsetenv("TESSMERE_LAUNCH_GUARD_DIR");
}
BENCHMARK(BM_ModelCachedLoad)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
