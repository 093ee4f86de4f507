/*
 * Ranks the sounds of a vector index by how close they are to a reference sound. With default
 * weights rank() leaves the work to the index; otherwise it takes the cosine of every row and lets
 * score() blend it with brightness, pitch, level and length from the sample records. A cancelled
 * ranking and a reference without a row both give an empty list, never a partial one.
 */
#include "VelkCore/Features/Search/Similarity/SimilarSounds.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk::SimilarSounds {

namespace {

// Used when the reference lacks the value: each candidate then gets the same amount, so the part
// does not affect their order. A candidate that lacks a value the reference has gets 0 instead,
// except in length(), where it is neutral too.
constexpr double neutral = 0.5;

// Brightness falls to 0 two octaves apart.
double brightness(const SampleRecord& reference, const SampleRecord& other) {
    if (!reference.centroidHz) return neutral;
    if (!other.centroidHz) return 0;
    const double r = *reference.centroidHz;
    const double o = *other.centroidHz;
    // Written as a negated test so that NaN is refused along with zero and negative values, before
    // the logarithm.
    if (!(r > 0) || !(o > 0)) return 0;
    // 1000 Hz against 2000 Hz is one octave apart and gives 0.5.
    return 1 - std::min(std::abs(std::log2(r / o)) * 0.5, 1.0);
}

// Pitch classes: an octave apart is equal, a tritone apart is 0.
double pitch(const SampleRecord& reference, const SampleRecord& other) {
    if (!reference.pitchHz || !(*reference.pitchHz > 0)) return neutral;
    if (!other.pitchHz || !(*other.pitchHz > 0)) return 0;
    // 440 Hz against 880 Hz is 12 semitones, which folds to 0 and scores 1. 220 Hz against 330 Hz
    // is about 7, which folds to about 5 and scores about 0.17.
    double semitones = std::fmod(std::abs(std::log2(*reference.pitchHz / *other.pitchHz) * 12), 12.0);
    if (semitones > 6) semitones = 12 - semitones;
    return 1 - semitones / 6;
}

// Loudness counts to 20 dB apart, crest to 15 dB.
double level(const SampleRecord& reference, const SampleRecord& other) {
    if (!reference.loudnessDB) return neutral;
    if (!other.loudnessDB || !reference.crestDB || !other.crestDB) return 0;
    const double loudness = 1 - std::min(std::abs(*reference.loudnessDB - *other.loudnessDB) / 20, 1.0);
    const double crest = 1 - std::min(std::abs(*reference.crestDB - *other.crestDB) / 15, 1.0);
    // Sounds 10 dB apart in loudness with equal crest score (0.5 + 1) / 2 = 0.75.
    return (loudness + crest) * 0.5;
}

// Length falls to 0 at a factor of 8.
double length(const SampleRecord& reference, const SampleRecord& other) {
    if (!(reference.duration > 0) || !(other.duration > 0)) return neutral;
    // Twice the length is one of three doublings and gives about 0.67.
    return 1 - std::min(std::abs(std::log2(reference.duration / other.duration)) / 3, 1.0);
}

bool canceled(const CancelQuestion& isCanceled) { return isCanceled && isCanceled(); }

}  // namespace

// A weighted mean: dividing by the total makes only the proportions of the weights count. With
// overall and pitch at 1 and the rest at 0, a cosine of 0.8 and a pitch of 0.5 give 0.65. If the
// weights add up to nothing, the plain cosine is returned.
float score(float cosine, const SampleRecord& reference, const SampleRecord& other, const SimilarSoundsWeights& weights) {
    const double total = weights.overall + weights.brightness + weights.pitch + weights.level + weights.length;
    if (!(total > 0)) return cosine;
    // std::max would keep a NaN cosine; it counts as 0 like a negative one.
    double sum = weights.overall * (cosine > 0 ? static_cast<double>(cosine) : 0.0);
    if (weights.brightness > 0) sum += weights.brightness * brightness(reference, other);
    if (weights.pitch > 0) sum += weights.pitch * pitch(reference, other);
    if (weights.level > 0) sum += weights.level * level(reference, other);
    if (weights.length > 0) sum += weights.length * length(reference, other);
    return static_cast<float>(sum / total);
}

std::vector<VectorIndex::Neighbor> rank(const SampleRecord& reference, const VectorIndex& index,
                                        const SimilarSoundsWeights& weights, std::int64_t limit,
                                        const CancelQuestion& isCanceled, const Lookup& lookup) {
    if (canceled(isCanceled)) return {};
    const auto referenceRow = index.row(reference.id);
    if (!referenceRow) return {};
    const auto query = index.vector(*referenceRow);

    // This path never calls lookup, so sounds without a record can appear here, unlike below.
    if (weights.isDefault()) {
        auto neighbors = index.topK(query, limit, referenceRow);
        if (canceled(isCanceled)) return {};
        return neighbors;
    }

    const auto cosines = index.scores(query);
    if (canceled(isCanceled)) return {};
    std::vector<VectorIndex::Neighbor> entries;
    entries.reserve(cosines.size());
    const auto& ids = index.ids();
    for (std::size_t row = 0; row < cosines.size(); ++row) {
        // The reference would otherwise be listed among its own neighbours.
        if (static_cast<std::int64_t>(row) == *referenceRow) continue;
        if (canceled(isCanceled)) return {};
        const SampleRecord* other = lookup ? lookup(ids[row]) : nullptr;
        if (!other) continue;
        entries.push_back({static_cast<std::int64_t>(row), score(cosines[row], reference, *other, weights)});
    }
    if (canceled(isCanceled)) return {};
    // Stable, so sounds with equal scores keep their row order and the same input gives the same
    // list.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const VectorIndex::Neighbor& a, const VectorIndex::Neighbor& b) { return a.score > b.score; });
    if (canceled(isCanceled)) return {};
    // Cut only after sorting, so the best entries remain. A negative limit counts as 0, as the
    // cast would make it a huge size.
    if (limit < static_cast<std::int64_t>(entries.size()))
        entries.resize(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
    return entries;
}

}  // namespace velk::SimilarSounds
