// 16 layout shards on one positions array at once, many epochs, as the map
// optimisation runs them. Built and run under ThreadSanitizer by
// scripts/check-map-threads: every shared coordinate pair goes through one
// relaxed 64-bit atomic, so the run must report no data race.

#include <Map/csimd_map.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

int main() {
    constexpr std::int64_t n = 2000, edges = 30'000, shards = 16, epochs = 20;
    std::mt19937 gen(1);
    std::vector<std::int32_t> heads(edges), tails(edges);
    std::vector<float> probabilities(edges);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (std::int64_t e = 0; e < edges; ++e) {
        // Few samples, many edges: shards keep landing on the same pairs.
        heads[e] = static_cast<std::int32_t>(gen() % n);
        tails[e] = static_cast<std::int32_t>(gen() % n);
        probabilities[e] = uniform(gen);
    }
    std::vector<float> positions(2 * n);
    for (auto& v : positions) v = uniform(gen) * 10.0f - 5.0f;
    for (std::int64_t t = 0; t < epochs; ++t) {
        const float alpha = 1.0f - static_cast<float>(t) / static_cast<float>(epochs);
        std::vector<std::thread> threads;
        for (std::int64_t s = 0; s < shards; ++s) {
            threads.emplace_back([&, s] {
                csimd_map_sgd_shard(positions.data(), heads.data(), tails.data(), probabilities.data(),
                                    s * edges / shards, (s + 1) * edges / shards, n,
                                    42 + 104729u * static_cast<std::uint64_t>(s) + 7919u * static_cast<std::uint64_t>(t),
                                    alpha);
            });
        }
        for (auto& thread : threads) thread.join();
    }
    for (const float v : positions) {
        if (!std::isfinite(v)) {
            std::puts("a position is not finite");
            return 1;
        }
    }
    std::puts("16 shards ran clean");
    return 0;
}
