/*
 * Checks how a replacement drum sample is found: which samples fit a reference, in what order, and
 * which of them is drawn at random. The fixture holds the records, an id map pointing into them
 * and a small vector index, and the tests pass all three to the calls. Candidates come ranked from
 * the index or, without a ranking, by ascending id; a pick draws from the front of that list, and
 * the next sample also weighs history and exclusions. Seeded generators make the draws repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumSwap.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {
namespace {

// Defaults make a record that fits the Kick reference: status ok, half a second long, known not to
// be a loop. A test spoils one property at a time; passing nullopt leaves the category absent.
SampleRecord swapSample(std::int64_t id, std::optional<std::string> category = "Kick") {
    SampleRecord record{.id = id, .rootID = 1, .rootPath = "/s", .relPath = "k" + std::to_string(id) + ".wav",
                        .name = "k", .ext = "wav", .duration = 0.5, .sampleRate = 48000, .channels = 1, .size = 1,
                        .mtime = 0, .status = SampleStatus::ok, .useCount = 0, .cueCount = 0};
    record.category = std::move(category);
    record.isLoop = false;
    return record;
}

// A library of a Kick reference (id 1), ten fitting kicks (2...11, each a
// little further from it) and five that must never be offered, nearer than
// all of them.
struct SwapLibrary {
    std::vector<SampleRecord> samples;
    // Points into samples, so anything that reallocates or reorders that vector must be followed
    // by relink().
    std::unordered_map<std::int64_t, const SampleRecord*> byID;
    VectorIndex index;

    SwapLibrary() {
        samples.push_back(swapSample(1));
        for (std::int64_t id = 2; id <= 11; ++id) samples.push_back(swapSample(id));
        SampleRecord hidden = swapSample(12);
        hidden.hidden = true;
        SampleRecord pending = swapSample(13);
        pending.status = SampleStatus::pending;
        SampleRecord longRecording = swapSample(14);
        longRecording.duration = 400;
        SampleRecord field = swapSample(15);
        field.categoryManual = "Field recording";
        SampleRecord snare = swapSample(16, "Snare");
        for (auto& record : {hidden, pending, longRecording, field, snare}) samples.push_back(record);
        std::vector<std::int64_t> ids;
        std::vector<float> vectors;
        for (const auto& record : samples) {
            // The angle sets the distance from the reference at 0 degrees: kicks 2 to 11 lie at 10
            // to 55, the misfits 12 to 16 at 1.12 to 1.16. If a misfit slipped through, it would
            // therefore head the list.
            const double degrees = record.id == 1 ? 0 : record.id <= 11 ? double(record.id) * 5 : 1 + double(record.id) / 100;
            ids.push_back(record.id);
            vectors.push_back(float(std::cos(degrees * M_PI / 180)));
            vectors.push_back(float(std::sin(degrees * M_PI / 180)));
        }
        index = VectorIndex(ids, vectors, 2);
        // Linked last, because the push_back calls above may move the records.
        relink();
    }
    void relink() {
        byID.clear();
        for (const auto& record : samples) byID[record.id] = &record;
    }
    // A copied map would still point into the samples of the library it was copied from.
    SwapLibrary(const SwapLibrary&) = delete;

    // The returned function captures this, so it must not outlive the library. An unknown id gives
    // nullptr.
    SimilarSounds::Lookup lookup() const {
        return [this](std::int64_t id) -> const SampleRecord* {
            const auto found = byID.find(id);
            return found == byID.end() ? nullptr : found->second;
        };
    }
    std::vector<std::int64_t> candidates(const SampleRecord& reference, const VectorIndex* with,
                                         const DrumSwap::SampleIDs& excluding = {}) const {
        return DrumSwap::candidates(reference, with, SimilarSoundsWeights{}, samples, lookup(), excluding);
    }
};

// In order of angle and of id alike, so the ranked list and the fallback share one expectation.
const std::vector<std::int64_t> tenKicks = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

TEST(DrumSwap, CandidatesFitTheReferenceBestFirst) {
    const SwapLibrary library;
    const SampleRecord& reference = library.samples[0];
    EXPECT_EQ(library.candidates(reference, &library.index), tenKicks);  // nearest first, the misfits skipped
    EXPECT_EQ(library.candidates(reference, &library.index, {3, 4}),
              (std::vector<std::int64_t>{2, 5, 6, 7, 8, 9, 10, 11}));

    // Without a ranking: the fallback in ascending id order.
    SampleRecord unindexed = swapSample(40);
    // With the records stored backwards, ascending ids can't come from storage order by chance.
    SwapLibrary reversed;
    std::reverse(reversed.samples.begin(), reversed.samples.end());
    // std::reverse swaps records in place, so until this call each id would lead to another
    // record.
    reversed.relink();
    EXPECT_EQ(reversed.candidates(reference, nullptr), tenKicks);
    // Id 40 is not in the index, so the fallback runs even though an index is passed. Id 1 is
    // offered here because it is no longer the reference.
    EXPECT_EQ(reversed.candidates(unindexed, &reversed.index), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(DrumSwap, AbsentCategoryAndUnknownLoopMatchOnlyTheirLike) {
    SwapLibrary library;
    library.samples[3].category.reset();   // id 4
    library.samples[5].isLoop.reset();     // id 6
    library.samples[6].isLoop = true;      // id 7
    // Absent matches absent, not everything: this reference gets id 4 alone, although the other
    // kicks differ from it just in having a category.
    SampleRecord noCategory = swapSample(50, std::nullopt);
    SampleRecord unknownLoop = swapSample(51);
    unknownLoop.isLoop.reset();
    SampleRecord loop = swapSample(52);
    loop.isLoop = true;
    const struct {
        const SampleRecord& reference;
        std::vector<std::int64_t> expected;
    } cases[] = {{noCategory, {4}}, {unknownLoop, {6}}, {loop, {7}}};
    for (const auto& c : cases) {
        EXPECT_EQ(library.candidates(c.reference, &library.index), c.expected) << c.reference.id;
        // Passing no index must not loosen the matching, so the same lists are expected.
        EXPECT_EQ(library.candidates(c.reference, nullptr), c.expected) << c.reference.id;
    }
}

TEST(DrumSwap, PicksStayWithinTheSpread) {
    std::mt19937_64 generator(2026);
    std::set<std::int64_t> seen;
    for (int i = 0; i < 200; ++i) {
        const auto picked = DrumSwap::pick(tenKicks, 4, generator);
        ASSERT_TRUE(picked);
        // A spread of 4 limits the draw to the first four candidates, ids 2 to 5.
        EXPECT_LE(*picked, 5);
        seen.insert(*picked);
    }
    // Rules out a pick that returns the same candidate for each of the 200 draws.
    EXPECT_GT(seen.size(), 1u);
    // Spreads below 1 act like 1: the best candidate, id 2, comes back each time.
    for (const std::int64_t spread : {0, -1, 1})
        for (int i = 0; i < 20; ++i) EXPECT_EQ(DrumSwap::pick(tenKicks, spread, generator), 2) << spread;
    EXPECT_EQ(DrumSwap::pick({}, 4, generator), std::nullopt);
    // A spread beyond the end of the list is cut to its length.
    EXPECT_EQ(DrumSwap::pick({9}, 40, generator), 9);
}

TEST(DrumSwap, NextAvoidsTheHistoryUnlessNothingElseFits) {
    const SwapLibrary library;
    const SampleRecord& reference = library.samples[0];
    std::mt19937_64 generator(7);
    // The spread of 40 exceeds the ten candidates, so history and exclusions alone narrow the
    // choice.
    const auto next = [&](const std::vector<std::int64_t>& history, const DrumSwap::SampleIDs& excluding) {
        return DrumSwap::next(reference, history, 40, &library.index, SimilarSoundsWeights{}, library.samples,
                              library.lookup(), excluding, generator);
    };
    for (int i = 0; i < 20; ++i) {
        const auto picked = next({2, 3, 4, 5, 6, 7, 8, 9}, {});
        ASSERT_TRUE(picked);
        EXPECT_TRUE(*picked == 10 || *picked == 11) << *picked;
        const auto again = next(tenKicks, {});  // every fitting sample was heard: one of them comes back
        ASSERT_TRUE(again);
        EXPECT_TRUE(*again >= 2 && *again <= 11) << *again;
    }
    // Exclusions are strict where history gives way: with each kick excluded there is no result,
    // whereas a full history still yields one.
    const DrumSwap::SampleIDs everyKick(tenKicks.begin(), tenKicks.end());
    EXPECT_EQ(next({}, everyKick), std::nullopt);
    EXPECT_EQ(DrumSwap::next(reference, {}, 4, nullptr, SimilarSoundsWeights{}, std::vector{reference}, library.lookup(), {},
                             generator),
              std::nullopt);  // the reference itself never
}

TEST(DrumVariation, TextsAndSpreads) {
    EXPECT_EQ(drumVariationFrom("close"), std::nullopt);
    EXPECT_EQ(drumVariationFrom("Wide"), DrumVariation::wide);
    // Gathered in the order of allDrumVariations(), so the last check fixes that order as well as
    // the values.
    std::vector<std::int64_t> spreads;
    for (const DrumVariation v : allDrumVariations()) {
        spreads.push_back(spreadOf(v));
        EXPECT_EQ(drumVariationFrom(toString(v)), v);
    }
    EXPECT_EQ(spreads, (std::vector<std::int64_t>{4, 12, 40}));
}

}  // namespace
}  // namespace velk
