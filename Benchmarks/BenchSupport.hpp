#pragma once

// Shared pieces of the benchmark program: private scratch folders, and the
// timing helpers every benchmark measures its figure and its reference with.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"

namespace velk::bench {

// A fresh folder only this user can enter (mkdtemp: random name, mode 0700)
// under $TMPDIR, default /tmp, removed with everything in it on destruction.
// /tmp is shared between users, so nothing is ever written there by a
// predictable name.
class TempFolder {
public:
    TempFolder() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp && *tmp ? tmp : "/tmp";
        std::string pattern = base + "/tessmere-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            const auto reason = std::generic_category().message(errno);
            throw std::runtime_error("Cannot make a private temporary folder in " + base + ": " + reason + ".");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One private folder for the whole run, made on first use and removed when
// the program ends.
inline const std::filesystem::path& runFolder() {
    static const TempFolder folder;
    return folder.path();
}

// The 44-byte header of a 16-bit PCM WAV file; the frames follow it.
inline void writeWavHeader(std::ostream& out, std::uint32_t rate, std::uint16_t channels, std::uint32_t frames) {
    auto le32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t dataBytes = frames * channels * 2;
    out.write("RIFF", 4);
    le32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    le32(16), le16(1), le16(channels), le32(rate), le32(rate * channels * 2), le16(std::uint16_t(channels * 2)), le16(16);
    out.write("data", 4);
    le32(dataBytes);
}

inline double secondsOf(auto&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What an atomic save stands beside: the same bytes in one write and an
// fsync, with no temporary name or rename.
inline void writeAndSync(const std::filesystem::path& file, const std::string& bytes) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) throw std::runtime_error("The reference file could not be opened.");
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (step <= 0) break;
        written += static_cast<std::size_t>(step);
    }
    ::fsync(descriptor);
    ::close(descriptor);
}

// The fastest of `runs` timed calls: a reference's time on this machine, now.
inline double bestSeconds(auto&& body, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) best = std::min(best, secondsOf(body));
    return best;
}

// The fastest of the benchmark's own iterations, each one call of `body`.
inline double bestIterationSeconds(benchmark::State& state, auto&& body) {
    double best = 1e9;
    for (auto _ : state) best = std::min(best, secondsOf(body));
    return best;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 when absent.
inline long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return 0;
}

// The process's peak resident memory so far, in KiB (never lowered by resetPeakMemory).
inline long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Starts the peak resident memory ("VmHWM:") again from the current one.
inline void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The longest any other user of the write connection waited while `work` ran.
template <class F>
double longestWaitMs(SQLiteDB& db, F&& work) {
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> done{false};
    double longest = 0;
    std::thread probe([&] {
        while (!done.load()) {
            const auto start = Clock::now();
            db.scalarInt("SELECT 1");
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    work();
    done = true;
    probe.join();
    return longest;
}

}  // namespace velk::bench
