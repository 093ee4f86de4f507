#pragma once

// The plug-in bridge benchmarks' measure: `blocks` blocks through the bridge
// and as many straight through the plug-in, taken in turns each iteration so
// both see the same load on a shared machine; the best of each, per block,
// their ratio and the allocations of one more bridged block as counters.

#include <algorithm>

#include "AllocationCounter.hpp"
#include "BenchSupport.hpp"

namespace velk::bench {

inline void recordBridgeBlockTurns(benchmark::State& state, int blocks, auto&& bridgedBlock, auto&& directBlock) {
    double bridged = 1e9, bare = 1e9;
    for (auto _ : state) {
        bridged = std::min(bridged, secondsOf([&] {
            for (int i = 0; i < blocks; ++i) bridgedBlock();
        }));
        bare = std::min(bare, secondsOf([&] {
            for (int i = 0; i < blocks; ++i) directBlock();
        }));
    }
    const std::uint64_t before = allocationCount();
    bridgedBlock();
    state.counters["allocations_per_block"] = static_cast<double>(allocationCount() - before);
    state.counters["bridge_ns_per_block"] = bridged / blocks * 1e9;
    state.counters["direct_ns_per_block"] = bare / blocks * 1e9;
    state.counters["ratio"] = bridged / bare;
}

}  // namespace velk::bench
