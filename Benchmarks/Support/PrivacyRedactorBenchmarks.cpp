// The redactor over log text and over text without white space, beside
// memchr over the same bytes: the ratio shows the scan stays linear (it must
// not grow from 64 to 128 KB).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"

namespace {

// Thread CPU time: the machine is shared, and wall time mostly measures the
// neighbours.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string logText(std::size_t bytes) {
    const std::string line =
        "14:02:07 error [storage] could not read \"/home/ann/Music/Kick 01.wav\" at file:///home/ann/x.aif, "
        "path=/usr/lib/libsqlite3.so (/media/ann/CARD/BANK1) ann's take.flac\n";
    std::string text;
    while (text.size() < bytes) text += line;
    text.resize(bytes);
    return text;
}

std::string unbrokenText(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "a/b.c:d,e";
    text.resize(bytes);
    return text;
}

// The fastest of 32 batches: a scan this short is easily disturbed.
double memchrSeconds(const std::string& text) {
    double best = 1e9;
    for (int batch = 0; batch < 32; ++batch) {
        const double start = cpuSeconds();
        for (int i = 0; i < 64; ++i) {
            const void* found = std::memchr(text.data(), 0, text.size());
            benchmark::DoNotOptimize(found);
            benchmark::ClobberMemory();
        }
        best = std::min(best, (cpuSeconds() - start) / 64);
    }
    return best;
}

void runRedactor(benchmark::State& state, const std::string& text) {
    const std::vector<std::string> terms{"ann", "Ann Lee", "workstation"};
    double seconds = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        auto out = velk::PrivacyRedactor::redact(text, terms);
        seconds += cpuSeconds() - start;
        ++runs;
        benchmark::DoNotOptimize(out);
    }
    const double reference = memchrSeconds(text);
    state.counters["redact_us"] = seconds / static_cast<double>(runs) * 1e6;
    state.counters["memchr_us"] = reference * 1e6;
    state.counters["ratio_vs_memchr"] = seconds / static_cast<double>(runs) / reference;
    state.SetBytesProcessed(runs * static_cast<std::int64_t>(text.size()));
}

void BM_PrivacyRedactorLog(benchmark::State& state) {
    runRedactor(state, logText(static_cast<std::size_t>(state.range(0)) * 1024));
}
BENCHMARK(BM_PrivacyRedactorLog)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_PrivacyRedactorUnbroken(benchmark::State& state) {
    runRedactor(state, unbrokenText(static_cast<std::size_t>(state.range(0)) * 1024));
}
BENCHMARK(BM_PrivacyRedactorUnbroken)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace
