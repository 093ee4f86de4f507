// A weight file's mapping given back by a thread at the background read's
// niceness beside two busy threads on the same core, as a load stopped by
// the quit is: the worst wait of another thread's small map and unmap while
// it runs (a new thread's stack, a thread's exit), given back in parts
// against the whole range in one munmap, in turn in the same run. Run it on
// one core: `taskset -c N`. The weights are the installed language pack's
// (TESSMERE_MODELS_DIR) when there is one, else a 512 MiB file of the run.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCheckpointFiles/Files/MappingRelease.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path weightsFile() {
    if (const char* models = std::getenv("TESSMERE_MODELS_DIR")) {
        const fs::path pack = fs::path(models) / "LanguageModel.ptpackage" / "model.safetensors";
        if (fs::is_regular_file(pack)) return pack;
    }
    const fs::path made = velk::bench::runFolder() / "weights.bin";
    if (!fs::exists(made)) {
        std::ofstream out(made, std::ios::binary);
        const std::string block(1 << 20, 'w');
        for (int i = 0; i < 512; ++i) out << block;
    }
    return made;
}

struct Round {
    double releaseS = 0, worstWaitS = 0;
};

// The file mapped and read in as the decoder's load reads it, then given back
// by a thread at niceness 10 while two threads spin and this one maps.
Round round(const fs::path& path, std::size_t part) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    const auto size = static_cast<std::size_t>(info.st_size);
    auto* base = static_cast<std::uint8_t*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    ::close(fd);
    for (std::size_t at = 0; at < size; at += velk::mappingReleasePart)
        ::madvise(base + at, std::min(velk::mappingReleasePart, size - at), MADV_POPULATE_READ);

    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 2; ++i)
        busy.emplace_back([&] {
            while (!done.load(std::memory_order_relaxed)) {
            }
        });
    Round result;
    std::thread releaser([&] {
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        const auto start = Clock::now();
        velk::releaseMappingInParts(base, size, part);
        result.releaseS = std::chrono::duration<double>(Clock::now() - start).count();
        done = true;
    });
    while (!done) {
        const auto start = Clock::now();
        void* block = ::mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ::munmap(block, 1 << 20);
        result.worstWaitS = std::max(result.worstWaitS, std::chrono::duration<double>(Clock::now() - start).count());
        std::this_thread::yield();
    }
    releaser.join();
    for (auto& thread : busy) thread.join();
    return result;
}

void BM_MappingReleaseBesideAMap(benchmark::State& state) {
    const fs::path path = weightsFile();
    std::vector<Round> parts, whole;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            // Alternating which goes first.
            if (i % 2 == 0) parts.push_back(round(path, velk::mappingReleasePart));
            whole.push_back(round(path, 0));
            if (i % 2 == 1) parts.push_back(round(path, velk::mappingReleasePart));
        }
    }
    const auto median = [](std::vector<Round> rounds, double Round::*field) {
        std::sort(rounds.begin(), rounds.end(), [&](const Round& a, const Round& b) { return a.*field < b.*field; });
        return rounds[rounds.size() / 2].*field;
    };
    const auto worst = [](const std::vector<Round>& rounds) {
        double w = 0;
        for (const auto& r : rounds) w = std::max(w, r.worstWaitS);
        return w;
    };
    state.counters["file_gib"] = static_cast<double>(fs::file_size(path)) / (1 << 30);
    state.counters["parts_worst_wait_s"] = worst(parts);
    state.counters["parts_median_worst_wait_s"] = median(parts, &Round::worstWaitS);
    state.counters["parts_release_s"] = median(parts, &Round::releaseS);
    state.counters["whole_worst_wait_s"] = worst(whole);
    state.counters["whole_median_worst_wait_s"] = median(whole, &Round::worstWaitS);
    state.counters["whole_release_s"] = median(whole, &Round::releaseS);
}
BENCHMARK(BM_MappingReleaseBesideAMap)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
