/*
 * Runs the classifier and the mood scorer over a library's stored embeddings and hands the results
 * back to the store. For categories and segment labels the store drives the work: it calls back
 * with blocks of embeddings, and the callbacks here turn classifier output into the store's own
 * types. Moods take two passes instead, as the scores of all regular sounds must be gathered
 * before their mean and spread are known, and only then can sounds and recording segments be
 * rated. Version tags tie each result to the model, vocabulary and classifier that made it.
 */
#include "VelkCore/Features/Audio/ML/Categories/LibraryLabelling.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryCategorizer.hpp"
#include "VelkCore/Features/Audio/ML/Categories/MoodScorer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DebugAssert.hpp"

namespace velk {

namespace {

constexpr std::int64_t moodChunk = 4096;

// The embedding version, "/", a vocabulary's version, "/", what classifies
// (the prompt set's version, or the head's identity).
std::string labelTag(const std::string& embedding, std::string_view vocabulary) {
    // A change in any of the three parts changes the tag. For an embedding version "E", a
    // vocabulary "V" and a trained head, the result is "E/V/head-" followed by eight hex digits.
    return embedding + "/" + std::string(vocabulary) + "/" + LibraryCategorizer::classifierVersion(embedding);
}

// Each recording's best z per mood over its segments, against the library's statistics.
std::vector<LibraryMoods::AutomaticMood> fieldRecordingMoods(LibrarySegments& segments, const std::string& embedding,
                                                             const MoodScorer& scorer,
                                                             const MoodScorer::Statistics& against) {
    const auto m = static_cast<std::size_t>(scorer.moodCount());
    constexpr float none = -std::numeric_limits<float>::infinity();
    std::vector<std::int64_t> recordings;
    std::vector<float> best;  // m per recording, in order of appearance
    // Segments are grouped by comparing each sample ID with the last one seen, also across chunk
    // borders, so this relies on all segments of a recording arriving one after another. IDs in
    // the order 7, 7, 9 give two groups; 7, 9, 7 would give three, with 7 reported twice.
    segments.forEachSegmentChunk(embedding, moodChunk,
                        [&](std::span<const std::int64_t> sampleIDs, std::span<const TimeSpan>,
                            std::span<const float> values) {
                            const auto count = static_cast<std::int64_t>(sampleIDs.size());
                            const std::vector<float> raw = scorer.rawScores(values, count);
                            const auto moods = scorer.assign(raw, count, against);
                            // The second bound matters when the values do not fit the scorer:
                            // assign then returns nothing, and the chunk is passed over.
                            for (std::size_t i = 0; i < sampleIDs.size() && i < moods.size(); ++i) {
                                if (recordings.empty() || recordings.back() != sampleIDs[i]) {
                                    recordings.push_back(sampleIDs[i]);
                                    best.resize(best.size() + m, none);
                                }
                                // Computed anew for each segment, since the resize above may have
                                // moved the storage. With m = 3 and three recordings so far, the
                                // current row starts at index 6.
                                float* row = best.data() + (recordings.size() - 1) * m;
                                for (const MoodScorer::Assignment& a : moods[i]) {
                                    VELK_VERIFY_OR_DEBUG_ASSERT(a.mood >= 0 && static_cast<std::size_t>(a.mood) < m) {
                                        continue;
                                    }
                                    row[a.mood] = std::max(row[a.mood], a.z);
                                }
                            }
                        });
    std::vector<LibraryMoods::AutomaticMood> out;
    // Entries still at minus infinity were never assigned to any segment and are left out. The
    // limit on moods per sound has been applied to each segment, so a recording can end up with
    // more moods than that when its segments differ.
    for (std::size_t r = 0; r < recordings.size(); ++r)
        for (std::size_t j = 0; j < m; ++j)
            if (best[r * m + j] > none) out.push_back({recordings[r], scorer.moodName(std::int64_t(j)), best[r * m + j]});
    return out;
}

}  // namespace

CategoryVersion LibraryLabelling::categoryVersion() {
    const std::string embedding = ClapEmbedder::versionTag();
    return {embedding, labelTag(embedding, SoundCategories::version)};
}

std::int64_t LibraryLabelling::categoryBacklog(LibraryCategories& categories) {
    return categories.categoryBacklog(categoryVersion());
}

std::int64_t LibraryLabelling::categorize(LibraryCategories& categories, const Categorizer& categorizer) {
    return categories.categorize(categoryVersion(), [&](std::span<const float> flat, std::int64_t count) {
        std::vector<AutomaticCategory> out;
        // One entry goes out per result, in the same order, also when no category reached the
        // minimum confidence; the optional is then empty but the confidence is still handed over.
        for (Categorizer::Result& result : categorizer.classify(flat, count))
            out.push_back({std::move(result.category), result.confidence});
        return out;
    });
}

SoundsVersion LibraryLabelling::soundsVersion() {
    const std::string embedding = ClapEmbedder::versionTag();
    return {embedding, labelTag(embedding, SoundCategories::soundsVersion)};
}

bool LibraryLabelling::soundsAreStale(LibrarySegmentSounds& sounds) { return sounds.soundsAreStale(soundsVersion()); }

std::int64_t LibraryLabelling::labelSegments(LibrarySegmentSounds& sounds, const Categorizer& categorizer,
                                             std::int64_t limit, float minimum) {
    return sounds.labelSegments(soundsVersion(), [&](std::span<const float> values, std::int64_t count) {
        std::vector<std::vector<SegmentLabel>> out;
        for (const std::vector<Categorizer::Label>& labels : categorizer.classifyTop(values, count, limit, minimum)) {
            // Added before the labels are looked at, so a segment without any label still takes
            // its place as an empty list and the lists stay aligned with the segments. The
            // reference is used only until the next emplace_back, which may move the elements.
            std::vector<SegmentLabel>& named = out.emplace_back();
            for (const Categorizer::Label& label : labels) named.push_back({label.name, label.confidence});
        }
        return out;
    });
}

bool LibraryLabelling::moodsAreStale(LibraryStore& store) { return store.moods().moodsAreStale(ClapEmbedder::versionTag()); }

std::int64_t LibraryLabelling::assignMoods(LibraryStore& store, const MoodScorer& scorer) {
    const std::string embedding = ClapEmbedder::versionTag();
    LibraryMoods& moods = store.moods();
    // Taken before any embedding is read: a sound indexed meanwhile leaves
    // the stored state behind, so the next check recomputes.
    const std::string state = moods.moodState(embedding);
    // Silent sounds have no mood, and their embeddings stay out of the
    // library's statistics the others are scored against.
    const std::unordered_set<std::int64_t> silent = moods.silentSampleIDs();
    const auto m = static_cast<std::size_t>(scorer.moodCount());
    std::vector<std::int64_t> ids;
    std::vector<float> raw;
    store.embeddings().forEachEmbeddingChunk(embedding, moodChunk, true,
                          [&](std::span<const std::int64_t> chunkIDs, std::span<const float> flat, std::int64_t count) {
                              const std::vector<float> scores = scorer.rawScores(flat, count);
                              // Embeddings that do not fit the scorer give an empty result, and
                              // the whole chunk is skipped so that ids and raw stay parallel.
                              if (scores.size() != chunkIDs.size() * m) return;
                              for (std::size_t i = 0; i < chunkIDs.size(); ++i) {
                                  if (silent.contains(chunkIDs[i])) continue;
                                  ids.push_back(chunkIDs[i]);
                                  // Copies the m scores of sound i; with m = 3 and i = 2 these are
                                  // the scores at 6, 7 and 8.
                                  raw.insert(raw.end(), scores.begin() + std::ptrdiff_t(i * m),
                                             scores.begin() + std::ptrdiff_t((i + 1) * m));
                              }
                          });
    const auto n = static_cast<std::int64_t>(ids.size());
    std::vector<LibraryMoods::AutomaticMood> rows;
    // Checked here because the assign overload that takes statistics has no minimum of its own.
    // Below it, rows stays empty and replaceMoods is still called with the state.
    if (n >= SoundMoods::minimumLibrary) {
        // Kept in a variable because the segments below are rated against the same figures; their
        // own scores do not enter the mean or spread.
        const MoodScorer::Statistics statistics = scorer.statistics(raw, n);
        const auto assigned = scorer.assign(raw, n, statistics);
        VELK_VERIFY_OR_DEBUG_ASSERT(assigned.size() <= ids.size()) {}
        for (std::size_t i = 0; i < assigned.size() && i < ids.size(); ++i)
            for (const MoodScorer::Assignment& a : assigned[i]) rows.push_back({ids[i], scorer.moodName(a.mood), a.z});
        // Silence is known only by sample ID, so the recordings' rows are filtered here, after
        // their segments have been scored.
        for (LibraryMoods::AutomaticMood& row : fieldRecordingMoods(store.segments(), embedding, scorer, statistics))
            if (!silent.contains(row.id)) rows.push_back(std::move(row));
    }
    moods.replaceMoods(rows, state);
    // Counts the regular sounds that were not silent, including those that got no mood and those
    // of a library below the minimum.
    return n;
}

}  // namespace velk
