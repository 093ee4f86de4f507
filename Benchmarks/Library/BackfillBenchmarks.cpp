// The passes after indexing and the WAV tags writer, each beside its floor:
// the descriptor pass over 2,000 short WAV files against measuring the same
// files on as many threads with nothing saved, and a tags write into a
// 500 MB WAV against a kernel copy of the file alone, with the write's peak
// memory growth.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Library/Backfill/DescriptorBackfill.hpp"
#include "VelkCore/Features/Library/Metadata/WavMetadataWriter.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
// Used by the pass and by its floor alike, otherwise the ratio would also measure a difference in
// threads.
constexpr int kWorkers = 4;

// Built up in steps (g++ 12 warns wrongly about the one-line sum).
std::string numbered(int n) {
    std::string out = "t";
    out += std::to_string(n);
    out += ".wav";
    return out;
}

// A 3 s 44.1 kHz mono tone, a different pitch per file.
void writeTone(const fs::path& path, int n) {
    constexpr std::uint32_t frames = 3 * 44100;
    std::ofstream out(path, std::ios::binary);
    velk::bench::writeWavHeader(out, 44100, 1, frames);
    std::vector<std::int16_t> samples(frames);
    // The pitches run from 110 Hz to 6107 Hz for the last of the 2000 files, well below half the
    // sample rate.
    const double hz = 110.0 + 3.0 * n;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The amplitude starts at 9000, inside the 16-bit range, and decays to about a ninth of
        // that by the end.
        samples[i] = static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * hz * i / 44100.0) * std::exp(-double(i) / 60000));
    }
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
}

// The order of the members matters: `folder` is taken from `dir`, and `store` opens its database
// inside `folder`. Destruction runs in reverse, so the store is gone before the folder object.
struct ToneLibrary {
    ToneLibrary() : store(folder / "library.sqlite", velk::Schema::steps(velk::VolumeLocator::fromVolumes({}))) {
        fs::create_directories(folder / "files");
        const auto root = store.rootFolders().addRoot((folder / "files").native(), false, velk::VolumeLocator::fromVolumes({})).id;
        auto& db = store.writeConnection();
        // One transaction around all the inserts means one commit instead of 2000.
        db.transaction([&] {
            for (int i = 0; i < kFiles; ++i) {
                writeTone(folder / "files" / numbered(i), i);
                db.run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status, indexed_at) "
                       "VALUES(?, ?, ?, 'wav', 0, 0, 'ok', 1)",
                       {root, numbered(i), numbered(i)});
            }
        });
        // Taken once, before any pass has run, so the floor measures this same list whatever the
        // passes have saved since.
        jobs = store.derivations().descriptorJobs(kFiles, 0);
    }
    velk::bench::TempFolder dir;
    fs::path folder = dir.path();
    velk::LibraryStore store;
    std::vector<velk::IndexJob> jobs;
};

void BM_DescriptorBackfill2000ShortWavs(benchmark::State& state) {
    ToneLibrary library;
    auto& db = library.store.writeConnection();
    velk::DescriptorBackfill pass(library.store, kWorkers);
    std::int64_t saved = 0;
    // A start value larger than any real run, so the first std::min replaces it.
    double runSeconds = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        // Clears what the previous iteration saved, so each pass starts from the same state. The
        // timer is paused, and runSeconds does not include it either.
        db.run("DELETE FROM derivations");
        state.ResumeTiming();
        runSeconds = std::min(runSeconds, velk::bench::secondsOf([&] {
                                  saved = pass.run({}, [] { return false; }).succeeded;
                              }));
    }
    // The floor: the same measurements on as many threads, nothing saved.
    const double measureSeconds = velk::bench::bestSeconds(
        [&] {
            // The workers draw job indexes from this shared counter, so each job is measured once
            // and a quick worker takes more of them. Each worker stops on its first index past the
            // end, which leaves the counter at 2004 for 2000 jobs. It is made anew for each
            // repeat, or the next one would find no work.
            std::atomic<std::size_t> next{0};
            velk::BackfillRun::onWorkers(kWorkers, [&](int) {
                // The analyzer and buffers belong to one worker, so nothing but the counter is
                // shared, and they are reused from file to file.
                velk::DescriptorAnalyzer analyzer;
                velk::WavReadBuffer wavBuffer;
                velk::FloatBuffer decodeBuffer;
                for (std::size_t i = next++; i < library.jobs.size(); i = next++) {
                    benchmark::DoNotOptimize(
                        velk::DescriptorBackfill::measure(library.jobs[i], analyzer, wavBuffer, decodeBuffer));
                }
            });
        },
        3);
    state.counters["saved"] = double(saved);
    state.counters["run_ms"] = runSeconds * 1000;
    state.counters["measure_ms"] = measureSeconds * 1000;
    state.counters["ratio_vs_measure"] = runSeconds / measureSeconds;
}
// Real time is needed because the work runs on worker threads, which the CPU time of the calling
// thread would miss.
BENCHMARK(BM_DescriptorBackfill2000ShortWavs)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Copies `from` to a new file `to` with copy_file_range, as the writer does
// before it patches its copy.
void kernelCopy(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    off_t left = static_cast<off_t>(fs::file_size(from));
    while (left > 0) {
        // With null offsets the kernel advances both file positions itself, so after a partial
        // copy the next call carries on where it stopped. One call may copy less than asked, hence
        // the loop.
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
        if (copied <= 0) break;
        left -= copied;
    }
    ::fsync(out);
    ::close(in);
    ::close(out);
}

void BM_WavTagsWrite500MB(benchmark::State& state) {
    const fs::path file = velk::bench::runFolder() / "long.wav";
    const fs::path copy = velk::bench::runFolder() / "long-copy.wav";
    {
        // 16-bit stereo at 44.1 kHz: 2,834 s, 500 MB of real frames.
        constexpr std::uint32_t frames = 500'000'000u / 4;
        std::ofstream out(file, std::ios::binary);
        velk::bench::writeWavHeader(out, 44100, 2, frames);
        std::vector<std::int16_t> block(1 << 20);
        // The product wraps into 16 bits, which gives varied samples instead of silence: i = 5
        // gives 39595, stored as -25941.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>(i * 7919);
        for (std::uint64_t left = std::uint64_t(frames) * 4; left > 0;) {
            // The last block is cut so the audio matches the length in the header: 238 full blocks
            // of 2,097,152 bytes leave 877,824.
            const std::uint64_t bytes = std::min<std::uint64_t>(left, block.size() * 2);
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(bytes));
            left -= bytes;
        }
    }
    double writeSeconds = 1e9;
    double growthMiB = 0;
    for (auto _ : state) {
        // Resident memory is read before the write as the base, and the peak mark is reset so that
        // memory used earlier, such as for the fixture, does not count.
        const long before = velk::bench::statusKiB("VmRSS:");
        velk::bench::resetPeakMemory();
        writeSeconds = std::min(writeSeconds, velk::bench::secondsOf([&] {
                                    // Each iteration writes to the same file, so later ones start
                                    // from the result of the one before.
                                    velk::WavMetadataWriter::write(std::string("Ambience"), {"rain", "roof"}, file,
                                                                   false);
                                }));
        // Time keeps its minimum but memory its maximum, since the worst growth is the figure of
        // interest. A base of 50,000 KiB and a peak of 60,240 KiB give 10 MiB.
        growthMiB = std::max(growthMiB, double(velk::bench::statusKiB("VmHWM:") - before) / 1024.0);
    }
    const double copySeconds = velk::bench::bestSeconds(
        [&] {
            // The copy ends with an fsync, so the floor includes flushing the data. Removing the
            // copy is timed as well.
            kernelCopy(file, copy);
            fs::remove(copy);
        },
        3);
    // The source can go only now, because the copies above still read it.
    fs::remove(file);
    state.counters["write_ms"] = writeSeconds * 1000;
    state.counters["copy_ms"] = copySeconds * 1000;
    state.counters["ratio_vs_copy"] = writeSeconds / copySeconds;
    state.counters["peak_growth_MiB"] = growthMiB;
}
BENCHMARK(BM_WavTagsWrite500MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
