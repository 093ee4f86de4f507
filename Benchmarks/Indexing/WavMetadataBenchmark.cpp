// Metadata-only reads of many small WAV files whose LIST chunk follows the
// audio, beside a loop that only opens each file and reads its first 512
// bytes: the ratio shows what the chunk walk costs over the bare file access.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 10000;

std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// The size field leaves out the pad byte that keeps chunks on even offsets: "Sample 7" with its
// zero is 9 bytes, so 9 is stored and one zero follows. "Sample 10" with its zero is 10 and needs
// none.
std::string chunk(const std::string& id, const std::string& body) {
    return id + le32(static_cast<std::uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string wavWithTrailingList(int i) {
    // The explicit length is needed because the bytes contain zeros, at which a plain C string
    // would end.
    const std::string fmt("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16);
    const std::string name = "Sample " + std::to_string(i) + '\0';
    const std::string info = "INFO" + chunk("INAM", name) + chunk("IGNR", std::string("Drums\0", 6));
    // With LIST last, its header starts at byte 8236, far beyond the 512 bytes the reference loop
    // reads.
    const std::string body = "WAVE" + chunk("fmt ", fmt) + chunk("data", std::string(8192, '\x11')) + chunk("LIST", info);
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

void BM_WavMetadataOnlyRead(benchmark::State& state) {
    const velk::bench::TempFolder folder;
    std::vector<fs::path> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(folder.path() / (std::to_string(i) + ".wav"));
        // The temporary stream closes at the end of the statement, so the file is complete and no
        // descriptor stays open across the 10,000 files.
        std::ofstream(paths.back(), std::ios::binary) << wavWithTrailingList(i);
    }

    using Clock = std::chrono::steady_clock;
    // The two passes share an iteration and are timed by hand. The benchmark's own time covers
    // both, and only the counters tell them apart.
    double walkSeconds = 0, openSeconds = 0;
    std::size_t lists = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const auto& p : paths) {
            const auto meta = velk::WavChunks::readMetadataOnly(p);
            // A file that cannot be read adds 0 and does not stop the run. The sum also keeps the
            // results in use.
            lists += meta ? meta->chunks.size() : 0;
        }
        auto t1 = Clock::now();
        char buf[512];
        for (const auto& p : paths) {
            const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::pread(fd, buf, sizeof buf, 0));
            ::close(fd);
        }
        auto t2 = Clock::now();
        walkSeconds += std::chrono::duration<double>(t1 - t0).count();
        openSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations()) * kFiles;
    state.counters["files_per_s"] = n / walkSeconds;
    state.counters["ref_open_read512_files_per_s"] = n / openSeconds;
    // Both passes handle the same files, so this equals the quotient of the two rates: 0.2 s of
    // opening against 0.4 s of walking gives 0.5, half the reference's speed.
    state.counters["ratio_vs_ref"] = openSeconds / walkSeconds;
    benchmark::DoNotOptimize(lists);
}
BENCHMARK(BM_WavMetadataOnlyRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
