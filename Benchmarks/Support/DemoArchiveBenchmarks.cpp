// Writing the demo archive of 101 files of 100 KB against reading the same
// files, concatenating their bytes and one CRC-32 pass over them; beside
// them the SHA-256 of the archive alone.

#include <cstddef>
#include <filesystem>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Demo/DemoArchive.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t demoBenchFileBytes = 100 * 1000;

void BM_DemoArchiveWrite101Files(benchmark::State& state) {
    velk::bench::TempFolder folder;
    const fs::path sounds = folder.path() / "sounds";
    std::size_t seed = 0;
    for (const auto& path : velk::DemoArchive::expectedPaths()) {
        std::string bytes(demoBenchFileBytes, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7) & 0xFF);
        ++seed;
        fs::create_directories((sounds / path).parent_path());
        velk::bench::writeAndSync(sounds / path, bytes);
    }
    velk::DemoArchive::Result result;
    const double written = velk::bench::bestIterationSeconds(
        state, [&] { result = velk::DemoArchive::write(sounds, folder.path() / "demo.zip"); });
    std::uint32_t crc = 0;
    std::size_t total = 0;
    const double reference = velk::bench::bestSeconds(
        [&] {
            std::string joined;
            joined.reserve(velk::DemoArchive::expectedPaths().size() * demoBenchFileBytes);
            for (const auto& path : velk::DemoArchive::expectedPaths()) joined += *velk::FileBytes::read(sounds / path);
            crc = velk::DemoArchive::crc32(joined);
            total = joined.size();
        },
        5);
    benchmark::DoNotOptimize(crc);
    // What the write cannot do without, on one core: the reference's own CRC
    // pass and the archive's SHA-256, one pass in order over all its bytes
    // that more cores cannot shorten either.
    const std::string archive = *velk::FileBytes::read(folder.path() / "demo.zip");
    const double crcPass = velk::bench::bestSeconds([&] { crc = velk::DemoArchive::crc32(archive); }, 5);
    benchmark::DoNotOptimize(crc);
    std::string digest;
    const double hashing = velk::bench::bestSeconds(
        [&] {
            velk::Sha256 hash;
            hash.update(archive.data(), archive.size());
            digest = hash.finishHex();
        },
        5);
    if (result.size <= static_cast<std::int64_t>(total)) state.SkipWithError("the archive is smaller than its files");
    if (digest != result.sha256) state.SkipWithError("the digest is not the written archive's");
    state.counters["write_ms"] = written * 1e3;
    state.counters["concat_crc_ms"] = reference * 1e3;
    state.counters["ratio_to_concat_crc"] = written / reference;
    state.counters["crc_ms"] = crcPass * 1e3;
    state.counters["sha256_ms"] = hashing * 1e3;
}
BENCHMARK(BM_DemoArchiveWrite101Files)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
