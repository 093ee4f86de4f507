#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumSteps.hpp"

namespace velk {
namespace {

constexpr std::size_t block = DrumSteps::blockSteps;

// Every fifth step on, so words and blocks hold a mix.
std::vector<bool> stepsEveryFifth(std::size_t count) {
    std::vector<bool> steps(count, false);
    for (std::size_t i = 0; i < count; i += 5) steps[i] = true;
    return steps;
}

std::vector<bool> plain(const DrumSteps& steps) { return std::vector<bool>(steps.begin(), steps.end()); }

// Resizing must agree with std::vector<bool> at every word and block edge,
// and leave the bits past the end off (equality and the writer's words
// rely on it).
TEST(DrumSteps, ResizeAgreesWithAPlainVectorAtWordAndBlockEdges) {
    struct Case {
        std::size_t from, to;
        bool on;
    };
    const std::vector<Case> cases{
        {0, 16, false},          {0, 16, true},          {16, 64, true},           {63, 65, true},
        {100, 37, false},        {37, 200, true},        {block - 3, block + 70, true},
        {block + 70, block - 3, false},                  {3 * block + 5, block, true},
        {2 * block, 3 * block + 1, false},               {5, 0, true},             {0, 2 * block + 130, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + (c.on ? " on" : " off"));
        std::vector<bool> expected = stepsEveryFifth(c.from);
        DrumSteps steps(expected);
        expected.resize(c.to, c.on);
        steps.resize(c.to, c.on);
        ASSERT_EQ(steps.size(), expected.size());
        EXPECT_EQ(plain(steps), expected);
        EXPECT_TRUE(steps == expected);
        EXPECT_TRUE(steps == DrumSteps(expected));
        // Growing again with rests must not bring back steps cut off before.
        steps.resize(c.to + 70);
        expected.resize(c.to + 70);
        EXPECT_EQ(plain(steps), expected);
        EXPECT_EQ(steps.any(), std::find(expected.begin(), expected.end(), true) != expected.end());
    }
}

// A copy shares every block; changing a step in one never shows in the other.
TEST(DrumSteps, ACopyAndItsOriginalChangeApart) {
    const std::vector<bool> start = stepsEveryFifth(3 * block + 100);
    DrumSteps original(start);
    for (const std::size_t at : {std::size_t{0}, block - 1, block, 2 * block + 64, 3 * block + 99}) {
        SCOPED_TRACE(at);
        DrumSteps copy = original;
        copy.flip(at);
        EXPECT_EQ(plain(original), start);
        EXPECT_EQ(copy[at], !start[at]);
        EXPECT_FALSE(copy == original);
        copy[at] = start[at];
        EXPECT_TRUE(copy == original);
        original.set(at, !start[at]);
        EXPECT_EQ(copy[at], start[at]);
        original.set(at, start[at]);
    }
    DrumSteps longer = original;
    longer.push_back(true);
    EXPECT_EQ(original.size(), start.size());
    EXPECT_EQ(plain(original), start);
}

// A toggle keeps the steps before it whole, so undoing it by going back to
// the earlier pattern gives the same steps, and unchanged tracks stay shared.
TEST(DrumSteps, AToggleOfALongTrackLeavesTheEarlierPatternWhole) {
    DrumPattern pattern({}, 0, 1);
    pattern.addTrack(1, "Kick", std::string("Kick"), {}, false);
    pattern.addTrack(2, "Snare", std::string("Snare"), {}, false);
    pattern.setBars(5'000);
    const std::string kick = pattern.tracks[0].id;
    pattern.toggle(kick, 5);
    const DrumPattern before = pattern;
    const std::vector<bool> steps = plain(before.tracks[0].hits());
    for (const std::int64_t step : {std::int64_t{5}, std::int64_t{70'000}, std::int64_t{79'999}}) {
        SCOPED_TRACE(step);
        DrumPattern after = before;
        after.toggle(kick, step);
        EXPECT_NE(after.tracks[0].hits()[static_cast<std::size_t>(step)], steps[static_cast<std::size_t>(step)]);
        EXPECT_EQ(plain(before.tracks[0].hits()), steps);
        EXPECT_FALSE(after == before);
        EXPECT_TRUE(after.tracks[1].sharesHitsWith(before.tracks[1]));
        after.toggle(kick, step);
        EXPECT_TRUE(after == before);
        EXPECT_EQ(DrumPattern::fromJson(after.toJson()), before);
    }
}

// A block grows in place until its room is full, then moves: steps added
// one at a time past each power of two of words, to a copy taken before,
// keep both sides whole.
TEST(DrumSteps, StepsAddedOneByOneGrowACopyApartFromItsOriginal) {
    for (const std::size_t start : {std::size_t{0}, std::size_t{63}, std::size_t{64 * 3 + 10}, block - 2}) {
        SCOPED_TRACE(start);
        const std::vector<bool> before = stepsEveryFifth(start);
        DrumSteps original(before);
        DrumSteps grown = original;
        std::vector<bool> expected = before;
        for (std::size_t i = 0; i < 64 * 5; ++i) {
            const bool on = i % 3 == 0;
            grown.push_back(on);
            expected.push_back(on);
        }
        EXPECT_EQ(plain(grown), expected);
        EXPECT_EQ(plain(original), before);
        // Cut back into the first words, then grown with rests: nothing of
        // the cut steps comes back, in the copy or its original.
        grown.resize(start / 2 + 1);
        grown.resize(start + 64 * 5);
        expected.resize(start / 2 + 1);
        expected.resize(start + 64 * 5);
        EXPECT_EQ(plain(grown), expected);
        EXPECT_EQ(plain(original), before);
    }
}

}  // namespace
}  // namespace velk
