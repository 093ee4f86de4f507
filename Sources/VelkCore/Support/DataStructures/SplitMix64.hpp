#pragma once

#include <cstdint>
#include <limits>

namespace velk {

// The published SplitMix64 generator: repeatable randomness from a seed. It
// meets the standard's uniform random bit generator requirements, so it can
// drive std::shuffle and the distributions.
struct SplitMix64 {
    using result_type = std::uint64_t;
    static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15ull;

    std::uint64_t state = 0;

    constexpr explicit SplitMix64(std::uint64_t seed) : state(seed) {}

    // The output function applied to a state, without advancing; the seeded
    // list shuffle uses it on its own keys.
    static constexpr std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    constexpr std::uint64_t next() {
        state += increment;
        return mix(state);
    }

    // A multiple of 2^-24 in [0, 1).
    constexpr float nextFloat() { return static_cast<float>(next() >> 40) * 0x1p-24f; }

    constexpr std::uint64_t operator()() { return next(); }
    static constexpr std::uint64_t min() { return 0; }
    static constexpr std::uint64_t max() { return std::numeric_limits<std::uint64_t>::max(); }

    bool operator==(const SplitMix64&) const = default;
};

}  // namespace velk
