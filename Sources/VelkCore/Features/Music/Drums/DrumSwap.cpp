/*
 * Picks a replacement sound for a drum track, and turns the variation setting into its text and
 * its spread and back from text. `next` gets a list from `candidatesAvoiding` and hands it to
 * `pick`; the list is built by `candidates`, which filters a similarity ranking, or all samples
 * when the ranking yields nothing, through `SwapReference::fits`. The order of the list matters,
 * since `pick` draws from its front. Nothing about past swaps is kept here: the caller passes in
 * the history and the generator.
 */
#include "VelkCore/Features/Music/Drums/DrumSwap.hpp"

#include <algorithm>
#include <string>

#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

std::string_view toString(DrumVariation variation) {
    switch (variation) {
        case DrumVariation::close: return "Close";
        case DrumVariation::medium: return "Medium";
        case DrumVariation::wide: return "Wide";
    }
    return "Close";
}

// Compares with what `toString` gives, so the two can't drift apart, but a new variation must also
// be in `allDrumVariations` to be read back.
std::optional<DrumVariation> drumVariationFrom(std::string_view text) {
    for (const DrumVariation variation : allDrumVariations())
        if (toString(variation) == text) return variation;
    return std::nullopt;
}

std::int64_t spreadOf(DrumVariation variation) {
    switch (variation) {
        case DrumVariation::close: return 4;
        case DrumVariation::medium: return 12;
        case DrumVariation::wide: return 40;
    }
    return 4;
}

const std::vector<DrumVariation>& allDrumVariations() {
    static const std::vector<DrumVariation> all = {DrumVariation::close, DrumVariation::medium, DrumVariation::wide};
    return all;
}

namespace DrumSwap {
namespace {

// What a swapped-in sound must share with the one it replaces.
struct SwapReference {
    std::int64_t id;
    std::optional<std::string> category;
    std::optional<bool> isLoop;

    // An absent value equals only another absent one: a reference without a category takes only
    // samples without one, and an absent loop kind matches neither true nor false.
    bool fits(const SampleRecord& candidate, const SampleIDs& excluding) const {
        return candidate.id != id && !excluding.contains(candidate.id) && !candidate.hidden &&
               candidate.status == SampleStatus::ok && !candidate.isFieldRecording() &&
               candidate.isLoop == isLoop && candidate.effectiveCategory() == category;
    }
};

}  // namespace

std::vector<std::int64_t> candidates(const SampleRecord& reference, const VectorIndex* index,
                                     const SimilarSoundsWeights& weights, SampleRecordsView samples,
                                     const SimilarSounds::Lookup& lookup, const SampleIDs& excluding) {
    const SwapReference fitting{reference.id, reference.effectiveCategory(), reference.isLoop};
    std::vector<std::int64_t> kept;
    if (index && index->row(reference.id)) {
        const std::int64_t limit = std::min(index->count(), rankLimit);
        const auto ranked = SimilarSounds::rank(reference, *index, weights, limit, [] { return false; }, lookup);
        for (const auto& neighbor : ranked) {
            const std::int64_t id = index->ids()[static_cast<std::size_t>(neighbor.row)];
            // Without a lookup no ranked row yields a record, so the scan of `samples` below
            // decides.
            const SampleRecord* record = lookup ? lookup(id) : nullptr;
            if (record && fitting.fits(*record, excluding)) kept.push_back(id);
        }
        if (!kept.empty()) return kept;
    }
    for (const auto& sample : samples)
        if (fitting.fits(sample, excluding)) kept.push_back(sample.id);
    // Sorting makes the result independent of the order of `samples`, so the same generator state
    // picks the same sound.
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::optional<std::int64_t> pick(const std::vector<std::int64_t>& from, std::int64_t spread,
                                 std::mt19937_64& generator) {
    if (from.empty()) return std::nullopt;
    // The list isn't empty here, so the count is at least 1 and `count - 1` can't wrap. With 3
    // candidates and a spread of 12 the draw is over indices 0 to 2; a spread of 0 or less gives
    // the first candidate.
    const auto count = std::min<std::size_t>(from.size(), static_cast<std::size_t>(std::max<std::int64_t>(spread, 1)));
    std::uniform_int_distribution<std::size_t> choose(0, count - 1);
    return from[choose(generator)];
}

std::vector<std::int64_t> candidatesAvoiding(const std::vector<std::int64_t>& history, const SampleRecord& reference,
                                             const VectorIndex* index, const SimilarSoundsWeights& weights,
                                             SampleRecordsView samples,
                                             const SimilarSounds::Lookup& lookup, const SampleIDs& excluding) {
    SampleIDs avoided = excluding;
    avoided.insert(history.begin(), history.end());
    auto found = candidates(reference, index, weights, samples, lookup, avoided);
    // Only the history is let back in; `excluding` holds in both tries. With an empty history the
    // second search would repeat the first, so it is skipped.
    if (found.empty() && !history.empty()) found = candidates(reference, index, weights, samples, lookup, excluding);
    return found;
}

std::optional<std::int64_t> next(const SampleRecord& reference, const std::vector<std::int64_t>& history,
                                 std::int64_t spread, const VectorIndex* index, const SimilarSoundsWeights& weights,
                                 SampleRecordsView samples, const SimilarSounds::Lookup& lookup,
                                 const SampleIDs& excluding, std::mt19937_64& generator) {
    return pick(candidatesAvoiding(history, reference, index, weights, samples, lookup, excluding), spread, generator);
}

}  // namespace DrumSwap

}  // namespace velk
