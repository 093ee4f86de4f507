#pragma once

// A library-sized sample index of random half-float embeddings, shared by
// the benchmarks that score it.

#include <cstdint>
#include <vector>

#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Support/DataStructures/SplitMix64.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

namespace velk::bench {

inline constexpr std::int64_t indexRows = 100'000;
inline constexpr std::int64_t indexDim = 512;

inline std::vector<float> randomVector(SplitMix64& random, std::int64_t n) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (auto& x : v) x = (random.nextFloat() * 2 - 1) * 0.05f;
    return v;
}

// Ids 1 ... indexRows, row r holding id r + 1.
inline const VectorIndex& libraryIndex() {
    static const VectorIndex index = [] {
        SplitMix64 random(7);
        std::vector<std::int64_t> ids(indexRows);
        for (std::int64_t i = 0; i < indexRows; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
        std::vector<std::uint16_t> values;
        VectorCodec::appendFloat16(VectorCodec::encodeFloat16(randomVector(random, indexRows * indexDim)), values);
        return VectorIndex(std::move(ids), std::move(values), indexDim);
    }();
    return index;
}

}  // namespace velk::bench
