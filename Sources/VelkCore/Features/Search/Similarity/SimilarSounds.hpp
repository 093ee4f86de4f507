#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "VelkCore/Features/Search/Similarity/SimilarSoundsWeights.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"

namespace velk {

struct SampleRecord;

// Ranks the library by closeness to one reference sample: the embedding
// score blended with how close brightness, pitch, level and length are.
namespace SimilarSounds {

// True when a ranking has been superseded; an empty function never stops.
using CancelQuestion = std::function<bool()>;
// The record of a sample id, or null when there is none. A pointer, so that
// ranking a large library copies no records.
using Lookup = std::function<const SampleRecord*(std::int64_t sampleID)>;

// The weighted mean of max(cosine, 0) and each aspect's closeness (0...1);
// the cosine unchanged when the weights do not sum above 0. A reference that
// lacks a measurement is neutral (0.5) to everything; another sample lacking
// what the reference has scores 0 on it.
float score(float cosine, const SampleRecord& reference, const SampleRecord& other, const SimilarSoundsWeights& weights);

// The best `limit` rows of `index` for the reference, best first, ties by
// ascending row, the reference's own row left out. Default weights are the
// index's own nearest neighbours and make no lookups; other weights leave out
// rows the lookup has no record for. A reference not in the index, or a
// cancellation at any point, gives an empty list, never a partial one.
std::vector<VectorIndex::Neighbor> rank(const SampleRecord& reference, const VectorIndex& index,
                                        const SimilarSoundsWeights& weights, std::int64_t limit,
                                        const CancelQuestion& isCanceled, const Lookup& lookup);

}  // namespace SimilarSounds

}  // namespace velk
