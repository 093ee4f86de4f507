#pragma once

// Helpers shared by the library benchmarks.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"

namespace velk::bench {

// A private folder (mkdtemp under $TMPDIR or /tmp), removed with its contents.
class TempFolder {
public:
    TempFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessmere-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path path;
};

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
