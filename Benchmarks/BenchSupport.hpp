#pragma once

// Shared pieces of the benchmark program: private scratch folders, and the
// timing helpers every benchmark measures its figure and its reference with.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <atomic>
#include <cstdlib>
#include <filesystem>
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

inline double secondsOf(auto&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
