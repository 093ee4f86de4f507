// One empty plug-in host job through the stand-in host, against starting the
// same program with no arguments (it exits with status 2 at once) and
// waiting for it: what the job adds to the process start is its files, the
// supervision and the reply.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"

extern char** environ;

namespace {

void startAndWait(const char* program) {
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("The stand-in host did not start.");
    int status = 0;
    ::waitpid(child, &status, 0);
}

void BM_HostJobInspectRoundTrip(benchmark::State& state) {
    velk::VST3HostRequest request;
    request.operation = velk::VST3HostRequest::Operation::inspect;
    request.bundle = "/p/Echo.vst3/";
    const double roundTrip = velk::bench::bestIterationSeconds(state, [&] {
        const auto reply = velk::VST3HostRequest::send(request, 30, std::filesystem::path(VELK_TEST_HOST));
        benchmark::DoNotOptimize(reply);
    });
    const double bare = velk::bench::bestSeconds([] { startAndWait(VELK_TEST_HOST); }, 20);
    state.counters["round_trip_ms"] = roundTrip * 1e3;
    state.counters["bare_start_ms"] = bare * 1e3;
    state.counters["ratio"] = roundTrip / bare;
}
BENCHMARK(BM_HostJobInspectRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
