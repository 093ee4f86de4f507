// The crash report of a 1 MB payload that needs every step: the whole body
// is too long, the attributed thread alone still is, so the text is cut.
// Beside it nlohmann's parse and dump of the same payload, the least any
// report of it costs: the report should stay within 4 times that.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VelkCore/Features/App/Diagnostics/CrashReport.hpp"

namespace {

double crashCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Threads of frames naming user paths and sample files, one attributed.
std::string megabytePayload() {
    std::string stacks;
    for (int thread = 0; thread < 8; ++thread) {
        std::string frames;
        for (int frame = 0; frame < 940; ++frame) {
            if (frame) frames += ", ";
            frames += R"({"binaryName": "tessmere", "offsetIntoBinaryTextSegment": )" + std::to_string(frame * 16) +
                      R"x(, "symbol": "velk::Loader::read(\"/home/ann/My Samples/Kick )x" + std::to_string(frame) +
                      R"x(.wav\")"})x";
        }
        if (thread) stacks += ", ";
        stacks += R"({"threadAttributed": )" + std::string(thread == 0 ? "true" : "false") +
                  R"(, "callStackRootFrames": [)" + frames + "]}";
    }
    return R"({"timeStampBegin": "2026-12-19 10:00", "timeStampEnd": "2026-12-19 10:05", "crashDiagnostics": [)"
           R"({"diagnosticMetaData": {"terminationReason": "SIGSEGV", "signal": 11, "regionFormat": "DE"},)"
           R"( "callStackTree": {"callStacks": [)" +
           stacks + "]}}]}";
}

void BM_CrashReportMake1MB(benchmark::State& state) {
    const std::string payload = megabytePayload();
    const velk::SystemDescription system{std::nullopt, "Linux 6.1.0", "Bench Machine"};
    const std::vector<std::string> terms{"ann", "Ann Lee", "workstation"};
    double seconds = 0;
    double reference = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        double start = crashCpuSeconds();
        auto report = velk::CrashReport::make(payload, system, terms);
        seconds += crashCpuSeconds() - start;
        benchmark::DoNotOptimize(report);
        if (!report || !report->text.ends_with("(shortened to 64 KB)")) state.SkipWithError("not cut");

        start = crashCpuSeconds();
        auto dumped = nlohmann::json::parse(payload).dump(2);
        reference += crashCpuSeconds() - start;
        benchmark::DoNotOptimize(dumped);
        ++runs;
    }
    state.counters["make_ms"] = seconds / static_cast<double>(runs) * 1e3;
    state.counters["parse_dump_ms"] = reference / static_cast<double>(runs) * 1e3;
    state.counters["ratio_vs_parse_dump"] = seconds / reference;
    state.counters["payload_kb"] = static_cast<double>(payload.size()) / 1024;
    state.SetBytesProcessed(runs * static_cast<std::int64_t>(payload.size()));
}
BENCHMARK(BM_CrashReportMake1MB)->Unit(benchmark::kMillisecond);

}  // namespace
