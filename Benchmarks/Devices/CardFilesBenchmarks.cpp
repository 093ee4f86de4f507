// Comparing a copy on a card with its source the way the card file layer
// does (each file flushed and dropped from the page cache first, then both
// read in blocks) against a plain sequential read of the same bytes.

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <linux/magic.h>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int comparedFiles = 64;
constexpr std::size_t comparedBytes = std::size_t{1} << 20;

// A tmpfs folder when the machine has one (/dev/shm), so the figure is the
// layer's own cost and not the disk's; CARD_BENCH_DIR chooses another (a
// mounted card, for the manual run).
const fs::path& comparedFolder() {
    static const velk::bench::TempFolder* own = nullptr;
    static const fs::path folder = [] {
        if (const char* chosen = std::getenv("CARD_BENCH_DIR"); chosen && *chosen) {
            const fs::path path = fs::path(chosen) / "tessmere-card-bench";
            fs::create_directories(path);
            return path;
        }
        struct statfs info {};
        if (::statfs("/dev/shm", &info) == 0 && info.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0) {
            std::string pattern = "/dev/shm/tessmere-bench-XXXXXX";
            if (::mkdtemp(pattern.data())) return fs::path(pattern);
        }
        own = new velk::bench::TempFolder();
        return own->path();
    }();
    return folder;
}

std::vector<std::pair<fs::path, fs::path>> comparedPairs() {
    std::vector<std::pair<fs::path, fs::path>> pairs;
    std::vector<char> bytes(comparedBytes);
    for (int i = 0; i < comparedFiles; ++i) {
        for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 31 + static_cast<std::size_t>(i)) & 0xff);
        const fs::path a = comparedFolder() / ("a" + std::to_string(i) + ".wav");
        const fs::path b = comparedFolder() / ("b" + std::to_string(i) + ".wav");
        for (const fs::path& path : {a, b}) {
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
            ::close(fd);
        }
        pairs.emplace_back(a, b);
    }
    return pairs;
}

std::int64_t plainRead(const fs::path& path, std::vector<char>& block) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::int64_t total = 0;
    for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) total += n;
    ::close(fd);
    return total;
}

void BM_CardContentsEqual64MiB(benchmark::State& state) {
    const auto pairs = comparedPairs();
    velk::LiveCardFileManager files;
    bool allEqual = true;
    const double compared = velk::bench::bestIterationSeconds(state, [&] {
        for (const auto& [a, b] : pairs) allEqual = files.contentsEqual(a, b) && allEqual;
    });
    std::vector<char> block(comparedBytes);
    std::int64_t readBytes = 0;
    const double plain = velk::bench::bestSeconds(
        [&] {
            readBytes = 0;
            for (const auto& [a, b] : pairs) readBytes += plainRead(a, block) + plainRead(b, block);
        },
        5);
    if (!allEqual || readBytes != 2 * comparedFiles * static_cast<std::int64_t>(comparedBytes))
        state.SkipWithError("the files did not compare equal");
    std::error_code ignored;
    for (const auto& [a, b] : pairs) {
        fs::remove(a, ignored);
        fs::remove(b, ignored);
    }
    fs::remove(comparedFolder(), ignored);  // only when empty: never a folder the run did not fill
    state.counters["compare_ms"] = compared * 1e3;
    state.counters["plain_read_ms"] = plain * 1e3;
    state.counters["ratio_to_plain_read"] = compared / plain;
}
BENCHMARK(BM_CardContentsEqual64MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
