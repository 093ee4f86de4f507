// Placing 64 one-second samples into new channel folders of a card on tmpfs:
// the copy road (staged, copied, flushed and read back) beside a plain
// read/write/fsync copy of the same bytes, and the render road beside
// TrimExporter::write of the same files alone. Sending 256 to one Pool
// folder beside the plain copy of the same 256.

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Music/Trim/TrimExporter.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"

namespace {

namespace fs = std::filesystem;

// Measures sends to a card folder that is emptied before every pass, and afterwards a simpler way
// of writing the same files for comparison. All the folders lie below one private root: the
// generated library, the card and, unless the environment names another place, the staging area.
// The library holds poolFiles files and the placing benchmarks take the first placedFiles of them,
// so the latter must not be the larger. Failures are noted in a flag during the loop and reported
// once after it.
constexpr int placedFiles = 64;
constexpr int poolFiles = 256;
constexpr std::uint32_t placedRate = 44'100;

// A private tmpfs folder when the machine has one, so the figures are the
// writer's own cost and not a disk's; removed with everything in it when the
// program ends.
struct BankBenchFolder {
    fs::path path;
    // Takes an error code because an exception thrown from a destructor here would end the
    // program.
    ~BankBenchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& bankBenchFolder() {
    // The struct is initialised in place from the path. A temporary copy of it would delete the
    // folder as soon as the copy was destroyed.
    static const BankBenchFolder folder{[] {
        struct statfs info {};
        // Three things must hold: the path exists, it really is tmpfs, and this user may write
        // there. Otherwise TMPDIR is used, or /tmp when that is unset or empty.
        const bool shm = ::statfs("/dev/shm", &info) == 0 && info.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (shm ? std::string("/dev/shm") : std::string(tmp && *tmp ? tmp : "/tmp")) +
                              "/tessmere-bank-bench-XXXXXX";
        // Replaces the six trailing X characters inside the string itself, so the pattern has to
        // be writable and holds the real path afterwards.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("No private folder for the bank benchmarks.");
        return fs::path(pattern);
    }()};
    return folder.path;
}

// 256 one-second stereo 16-bit WAVs, each with its own content.
const std::vector<fs::path>& placedLibrary() {
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> made;
        const fs::path folder = bankBenchFolder() / "library";
        fs::create_directories(folder);
        // Interleaved left and right values: 88,200 of them, or 176,400 bytes for one second.
        std::vector<std::int16_t> frames(placedRate * 2);
        for (int i = 0; i < poolFiles; ++i) {
            // The remainder lies in 0 to 29,999, so samples stay within -15,000 to 14,999 and fit
            // 16 bits. File 0 starts at -15,000 and file 1 at -14,993. The largest shift, 255 * 7
            // = 1,785, is below 30,000, so no two files begin alike.
            for (std::size_t f = 0; f < frames.size(); ++f)
                frames[f] = static_cast<std::int16_t>(((f * 131 + static_cast<std::size_t>(i) * 7) % 30000) - 15000);
            const fs::path file = folder / ("Sample" + std::to_string(i) + ".wav");
            std::ofstream out(file, std::ios::binary);
            velk::bench::writeWavHeader(out, placedRate, 2, placedRate);
            out.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
            made.push_back(file);
        }
        return made;
    }();
    return files;
}

// Staging goes below the temporary root, which the process decides once: set
// here to tmpfs unless something asked for it earlier in the run (then the
// staging folder lies wherever that root is, and the counter says so).
bool stagingOnTmpfs() {
    static const bool onTmpfs = [] {
        const char* chosen = std::getenv("TESSMERE_TEST_TMPDIR");
        // A variable that is set but empty counts as not chosen, which is why the call is told to
        // overwrite. It has to come before the first use of root() below.
        if (!chosen || !*chosen) ::setenv("TESSMERE_TEST_TMPDIR", (bankBenchFolder() / "staging").c_str(), 1);
        struct statfs info {};
        // Tests the root actually in use and not the one asked for. If statfs fails, the answer is
        // false.
        return ::statfs(velk::TempDirectory::root().c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
    }();
    return onTmpfs;
}

// Pairs the first 64 library files with 64 different slots. The first call also generates the
// library, and it comes before any clock is started.
std::vector<velk::DevicePlacedSource> placedSources(bool keepAudio) {
    std::vector<velk::DevicePlacedSource> sources;
    for (int i = 0; i < placedFiles; ++i) {
        velk::DevicePlacedSource placed;
        placed.source.file = placedLibrary()[static_cast<std::size_t>(i)];
        placed.source.name = placed.source.file.stem().string();
        placed.source.keepAudio = keepAudio;
        // Eight files share each first number, and both numbers count from 1: file 0 gets {1, 1},
        // file 13 gets {2, 6} and file 63 gets {8, 8}.
        placed.slot = velk::DeviceSlot{i / 8 + 1, i % 8 + 1};
        sources.push_back(std::move(placed));
    }
    return sources;
}

// Returns the same path each time, emptied, so a caller must be done with the previous card. The
// plain copy depends on this, as it creates the same names on every repeat and refuses existing
// ones.
fs::path freshCard() {
    const fs::path card = bankBenchFolder() / "card";
    std::error_code ignored;
    fs::remove_all(card, ignored);
    fs::create_directories(card / "ALM022");
    return card;
}

void plainCopy(const fs::path& from, const fs::path& to, std::vector<char>& block) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (in >= 0 && out >= 0) {
        // A one-second file fits in the caller's 1 MiB block, so this is normally one read with
        // data and one that returns 0.
        for (ssize_t n; (n = ::read(in, block.data(), block.size())) > 0;)
            benchmark::DoNotOptimize(::write(out, block.data(), static_cast<std::size_t>(n)));
        ::fsync(out);
    }
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
}

// The plain read/write/fsync copy of the first `count` library files.
double plainCopySeconds(int count) {
    // Allocated once and shared by all the copies, so the buffer's setup stays out of the figure.
    std::vector<char> block(std::size_t{1} << 20);
    return velk::bench::bestSeconds(
        [&] {
            const fs::path card = freshCard();
            for (int i = 0; i < count; ++i)
                plainCopy(placedLibrary()[static_cast<std::size_t>(i)], card / ("Sample" + std::to_string(i) + ".wav"),
                          block);
        },
        5);
}

// Returns the fastest place in seconds, with the card prepared before each clock start. The
// framework's own time also includes that preparation, so the counters are the numbers to compare.
double placeSeconds(benchmark::State& state, bool keepAudio, bool& failed) {
    // Has to stay first: it picks the staging root before the sender exists and could make use of
    // it.
    state.counters["staging_on_tmpfs"] = stagingOnTmpfs() ? 1 : 0;
    const velk::DeviceSender exporter(velk::DeviceProfile::squidSalmple().layout(),
                                        std::make_shared<velk::DeviceSendNotes>());
    const auto sources = placedSources(keepAudio);
    double best = 1e9;
    for (auto _ : state) {
        const fs::path card = freshCard();
        best = std::min(best, velk::bench::secondsOf([&] {
            try {
                // A velk::Error sets the flag and lets the loop finish; any other exception leaves
                // the function.
                exporter.place(sources, std::nullopt, {}, card, false, velk::LiveCardFileManager::shared());
            } catch (const velk::Error&) {
                failed = true;
            }
        }));
    }
    return best;
}

void BM_PlaceCopy64OneSecondWavs(benchmark::State& state) {
    bool failed = false;
    const double placed = placeSeconds(state, true, failed);
    const double plain = plainCopySeconds(placedFiles);
    // Marks the whole run as failed, so that a place that broke off early is not read as a fast
    // one.
    if (failed) state.SkipWithError("the place failed");
    state.counters["place_ms"] = placed * 1e3;
    state.counters["plain_copy_ms"] = plain * 1e3;
    state.counters["ratio_to_plain_copy"] = placed / plain;
}
BENCHMARK(BM_PlaceCopy64OneSecondWavs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlaceRender64OneSecondWavs(benchmark::State& state) {
    bool failed = false;
    const double placed = placeSeconds(state, false, failed);
    // The same layout supplies the format and length limit for the reference, so the bare exporter
    // renders to what the card asks for.
    const velk::DeviceLayout layout = velk::DeviceProfile::squidSalmple().layout();
    const double alone = velk::bench::bestSeconds(
        [&] {
            const fs::path out = freshCard();
            for (int i = 0; i < placedFiles; ++i)
                velk::TrimExporter::write(placedLibrary()[static_cast<std::size_t>(i)], std::nullopt,
                                          layout.exportFormat(), out / ("Sample" + std::to_string(i) + ".wav"),
                                          layout.maxSeconds(), true, false);
        },
        5);
    if (failed) state.SkipWithError("the place failed");
    state.counters["place_ms"] = placed * 1e3;
    state.counters["trim_export_ms"] = alone * 1e3;
    state.counters["ratio_to_trim_export"] = placed / alone;
}
BENCHMARK(BM_PlaceRender64OneSecondWavs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PoolSend256OneSecondWavs(benchmark::State& state) {
    state.counters["staging_on_tmpfs"] = stagingOnTmpfs() ? 1 : 0;
    const velk::DeviceSender exporter(velk::DeviceProfile::squidSalmple().layout(),
                                        std::make_shared<velk::DeviceSendNotes>());
    // Built once and reused by every pass. These sources carry no slot, since all 256 files go to
    // the one folder named in the call.
    std::vector<velk::DeviceSource> sources;
    for (int i = 0; i < poolFiles; ++i) {
        velk::DeviceSource source;
        source.file = placedLibrary()[static_cast<std::size_t>(i)];
        source.name = source.file.stem().string();
        source.keepAudio = true;
        sources.push_back(std::move(source));
    }
    bool failed = false;
    double best = 1e9;
    for (auto _ : state) {
        const fs::path card = freshCard();
        best = std::min(best, velk::bench::secondsOf([&] {
            try {
                exporter.sendToPool(sources, std::nullopt, "Drums", card, velk::LiveCardFileManager::shared());
            } catch (const velk::Error&) {
                failed = true;
            }
        }));
    }
    // Copies as many files as were sent, which keeps the ratio one between equal amounts of audio.
    const double plain = plainCopySeconds(poolFiles);
    if (failed) state.SkipWithError("the Pool send failed");
    state.counters["pool_ms"] = best * 1e3;
    state.counters["plain_copy_ms"] = plain * 1e3;
    state.counters["ratio_to_plain_copy"] = best / plain;
}
BENCHMARK(BM_PoolSend256OneSecondWavs)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
