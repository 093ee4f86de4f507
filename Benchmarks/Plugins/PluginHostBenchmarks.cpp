// An inspect job of the VST3 test module through the real plug-in host
// (job folder, host started and supervised, the module loaded and read
// through the bridge, reply read, folder removed), against posix_spawn of
// /bin/true and waiting for it: what one catalogue entry costs over the
// cheapest process start.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"

extern char** environ;

namespace {

void spawnTrueAndWait() {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("/bin/true did not start.");
    int status = 0;
    ::waitpid(child, &status, 0);
}

void BM_PluginHostInspectRoundTrip(benchmark::State& state) {
    velk::VST3HostRequest request;
    request.operation = velk::VST3HostRequest::Operation::inspect;
    request.bundle = std::string(VELK_TEST_PLUGINS_DIR) + "/VelkTestEffects.vst3";
    const double roundTrip = velk::bench::bestIterationSeconds(state, [&] {
        const auto reply = velk::VST3HostRequest::send(request, 30, std::filesystem::path(VELK_VST_HOST));
        benchmark::DoNotOptimize(reply);
    });
    const double bare = velk::bench::bestSeconds(spawnTrueAndWait, 20);
    state.counters["round_trip_ms"] = roundTrip * 1e3;
    state.counters["spawn_true_ms"] = bare * 1e3;
    state.counters["ratio"] = roundTrip / bare;
}
BENCHMARK(BM_PluginHostInspectRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
