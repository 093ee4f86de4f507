#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleRecordsView.hpp"
#include "VelkCore/Features/Search/Similarity/SimilarSounds.hpp"

namespace velk {

class VectorIndex;

// How far a swap may wander: the number of nearest candidates one pick
// chooses from. Kept in the settings under its text.
enum class DrumVariation { close, medium, wide };

std::string_view toString(DrumVariation variation);
// Case-sensitive: "Close", "Medium", "Wide".
std::optional<DrumVariation> drumVariationFrom(std::string_view text);
std::int64_t spreadOf(DrumVariation variation);
const std::vector<DrumVariation>& allDrumVariations();

// Swaps a drum track's sound for a similar one of the library: the same
// category and loop kind, ranked by similarity, picked at random among the
// nearest few, avoiding the track's recent sounds while anything else fits.
namespace DrumSwap {

using SampleIDs = std::unordered_set<std::int64_t>;

// At most this many ranked rows are looked at.
inline constexpr std::int64_t rankLimit = 600;

// Fitting samples best first; without a ranking (no index, the reference not
// in it, or nothing ranked fits) every fitting sample by ascending id.
std::vector<std::int64_t> candidates(const SampleRecord& reference, const VectorIndex* index,
                                     const SimilarSoundsWeights& weights, SampleRecordsView samples,
                                     const SimilarSounds::Lookup& lookup, const SampleIDs& excluding);
// One of the first max(spread, 1), uniformly; none from an empty list.
std::optional<std::int64_t> pick(const std::vector<std::int64_t>& from, std::int64_t spread,
                                 std::mt19937_64& generator);
// The candidates with the history excluded too, or, when that leaves none,
// with the history allowed back: what `next` picks from.
std::vector<std::int64_t> candidatesAvoiding(const std::vector<std::int64_t>& history, const SampleRecord& reference,
                                             const VectorIndex* index, const SimilarSoundsWeights& weights,
                                             SampleRecordsView samples,
                                             const SimilarSounds::Lookup& lookup, const SampleIDs& excluding);
// A pick that avoids the history, or that allows it back when nothing else fits.
std::optional<std::int64_t> next(const SampleRecord& reference, const std::vector<std::int64_t>& history,
                                 std::int64_t spread, const VectorIndex* index, const SimilarSoundsWeights& weights,
                                 SampleRecordsView samples, const SimilarSounds::Lookup& lookup,
                                 const SampleIDs& excluding, std::mt19937_64& generator);

}  // namespace DrumSwap

}  // namespace velk
