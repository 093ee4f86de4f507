// Six cues written into a 1 GB WAV file, beside what the write cannot avoid:
// copying the file once (copy_file_range) and two SHA-256 passes over its
// audio (the old file and the copy are both checked). Also reports how much
// the peak resident memory grew during a write: the audio is streamed, so it
// must stay far below the file's size.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kFrames = 256u * 1024u * 1024u;  // stereo 16-bit: 1 GiB of audio

// The folder the fixture goes in: below $TESSMERE_TEST_TMPDIR when set,
// otherwise a private folder of the run.
fs::path fixtureFolder(std::optional<velk::bench::TempFolder>& own) {
    const char* tests = std::getenv("TESSMERE_TEST_TMPDIR");
    if (tests && *tests) {
        fs::path folder = fs::path(tests) / "cue-writer-bench";
        fs::create_directories(folder);
        return folder;
    }
    own.emplace();
    return own->path();
}

void writeFixture(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    velk::bench::writeWavHeader(out, 48000, 2, kFrames);
    std::vector<std::uint32_t> block(1 << 18);
    std::uint32_t x = 0x9E3779B9u;
    for (std::uint64_t written = 0; written < std::uint64_t(kFrames) * 4; written += block.size() * 4) {
        for (auto& v : block) v = (x = x * 1664525u + 1013904223u);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 4));
    }
}

void sha256Of(int fd, std::int64_t offset, std::int64_t length) {
    velk::Sha256 hash;
    std::vector<std::uint8_t> block(1 << 20);
    for (std::int64_t done = 0; done < length;) {
        const auto n = ::pread(fd, block.data(), std::size_t(std::min<std::int64_t>(length - done, 1 << 20)), offset + done);
        if (n <= 0) throw std::runtime_error("short read");
        hash.update(block.data(), std::size_t(n));
        done += n;
    }
    benchmark::DoNotOptimize(hash.finishHex());
}

// Removes the fixture's folder when the benchmark ends, also by an error.
struct RemovedAfter {
    fs::path folder;
    ~RemovedAfter() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

void BM_WavCueWriterOneGigabyte(benchmark::State& state) {
    std::optional<velk::bench::TempFolder> own;
    const fs::path folder = fixtureFolder(own);
    const RemovedAfter cleanup{folder};
    const fs::path path = folder / "long-take.wav";
    const fs::path copy = folder / "reference-copy.wav";
    writeFixture(path);
    const auto length = std::int64_t(fs::file_size(path));
    const std::vector<velk::FileCue> cues = {{48000, "one"},      {96000, "two"},       {480000, "three"},
                                             {4800000, "four"},   {48000000, "five"},   {200000000, ""}};

    const double reference = velk::bench::bestSeconds(
        [&] {
            fs::remove(copy);
            const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const int to = ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            velk::copyFileBytes(from, to, length);
            ::fsync(to);
            sha256Of(from, 44, length - 44);
            sha256Of(to, 44, length - 44);
            ::close(to);
            ::close(from);
        },
        2);
    fs::remove(copy);

    double growthMiB = 0;
    const double writer = velk::bench::bestIterationSeconds(state, [&] {
        const long before = velk::bench::statusKiB("VmRSS:");
        velk::bench::resetPeakMemory();
        velk::WavCueWriter::write(cues, path, false);
        growthMiB = std::max(growthMiB, double(velk::bench::statusKiB("VmHWM:") - before) / 1024.0);
    });

    state.counters["write_s"] = writer;
    state.counters["ref_copy_and_two_sha256_s"] = reference;
    state.counters["ratio_vs_ref"] = writer / reference;
    state.counters["peak_growth_MiB"] = growthMiB;
}
BENCHMARK(BM_WavCueWriterOneGigabyte)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
