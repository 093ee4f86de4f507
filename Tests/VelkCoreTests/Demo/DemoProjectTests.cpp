/*
 * Builds the demo project from a map of sound paths to sample ids and checks the drum pattern, the
 * melody and the cases where no project can be made. DemoProject::make looks its sounds up by
 * path, so the tests hand it made-up ids and then follow those ids into the tracks. Positions and
 * lengths are counted in steps, 16 to a bar.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "VelkCore/Features/Demo/DemoProject.hpp"
#include "VelkCore/Features/Demo/DemoSounds.hpp"

namespace velk {
namespace {

// Gives every demo sound an id of its own, counting up from 100, so a track that picked the wrong
// sound shows up as a different id.
std::map<std::string, std::int64_t> allDemoSamples() {
    std::map<std::string, std::int64_t> samples;
    std::int64_t id = 100;
    for (const auto& sound : DemoSounds::sounds()) samples[sound.path] = id++;
    return samples;
}

TEST(DemoProjectTest, DrumsFollowTheHouseGroove) {
    const auto samples = allDemoSamples();
    const auto project = DemoProject::make(samples);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->groove.id, "house");
    EXPECT_DOUBLE_EQ(project->groove.bpm, 124);
    const auto& drums = project->drums;
    EXPECT_EQ(drums.bars, 1);
    EXPECT_NEAR(drums.swing, 0.08, 1e-12);
    std::vector<std::string> labels;
    for (const auto& track : drums.tracks) {
        labels.push_back(track.label);
        EXPECT_FLOAT_EQ(track.volume, 0.9f);
        EXPECT_EQ(track.hits().size(), 16u);
        EXPECT_EQ(track.id.size(), 36u);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Kick", "Snare", "Hi-hat", "Hi-hat", "Percussion"}));
    EXPECT_EQ(drums.tracks[0].sampleID, samples.at("Drums/Studio Kick 01.wav"));
    EXPECT_EQ(drums.tracks[3].sampleID, samples.at("Drums/Silver Hat 02.wav"));
    // The groove's hits for a label, cut to the 16 steps of the single bar. The occurrence tells
    // tracks with the same label apart: the two hi-hats take 0 and 1 and so may play different
    // patterns.
    auto bar = [&](const std::string& label, std::int64_t occurrence) {
        auto hits = project->groove.hits(label, occurrence);
        hits.resize(16);
        return hits;
    };
    EXPECT_EQ(drums.tracks[2].hits(), bar("Hi-hat", 0));
    EXPECT_EQ(drums.tracks[3].hits(), bar("Hi-hat", 1));
    EXPECT_NE(drums.tracks[2].id, drums.tracks[3].id);
}

TEST(DemoProjectTest, MelodyPlaysFourChordsOnKeysAndBass) {
    const auto samples = allDemoSamples();
    const auto project = DemoProject::make(samples);
    ASSERT_TRUE(project);
    const auto& melody = project->melody;
    EXPECT_EQ(melody.bars, 2);
    ASSERT_EQ(melody.tracks.size(), 2u);
    const auto& keys = melody.tracks[0];
    const auto& bass = melody.tracks[1];
    EXPECT_EQ(keys.label, "Keys");
    EXPECT_EQ(keys.rootNote, 48);
    EXPECT_EQ(keys.sampleID, samples.at("Keys/Velvet Keys C.wav"));
    EXPECT_EQ(bass.label, "Bass");
    EXPECT_EQ(bass.rootNote, 36);

    // Four chords of three notes each.
    ASSERT_EQ(keys.notes.size(), 12u);  // settling removed none
    for (const auto& note : keys.notes) {
        EXPECT_DOUBLE_EQ(note.length, 7);
        EXPECT_FLOAT_EQ(note.velocity, 0.7f);
        // Two bars are 32 steps, so each of the four chords has 8. A note from step 8 with length
        // 7 ends at 15, and 15 + 1 = 16 is where the next chord begins.
        EXPECT_DOUBLE_EQ(std::fmod(note.end() + 1, 8), 0);  // a step before the next chord
    }
    struct Expected {
        std::int64_t pitch;
        double start, length;
        float velocity;
    };
    // Each chord has a longer, louder note on its first step and a shorter, softer one 6 steps
    // later. The second chord starts at step 8, so its notes are at 8 and 14, both at pitch 33.
    const std::vector<Expected> expectedBass = {{36, 0, 3, 0.85f},  {36, 6, 2, 0.7f},  {33, 8, 3, 0.85f},
                                                {33, 14, 2, 0.7f},  {29, 16, 3, 0.85f}, {29, 22, 2, 0.7f},
                                                {31, 24, 3, 0.85f}, {31, 30, 2, 0.7f}};
    // Sorted in a copy, since the order in which notes are stored is not part of what is checked.
    // All starts differ, so the sorted order is unambiguous.
    auto notes = bass.notes;
    std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    ASSERT_EQ(notes.size(), expectedBass.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].pitch, expectedBass[i].pitch) << i;
        EXPECT_DOUBLE_EQ(notes[i].start, expectedBass[i].start) << i;
        EXPECT_DOUBLE_EQ(notes[i].length, expectedBass[i].length) << i;
        EXPECT_FLOAT_EQ(notes[i].velocity, expectedBass[i].velocity) << i;
    }
}

TEST(DemoProjectTest, NoProjectWithoutEveryRecipeFile) {
    auto samples = allDemoSamples();
    EXPECT_FALSE(DemoProject::make({}));
    for (const auto* path : {"Drums/Silver Hat 02.wav", "Keys/Velvet Keys C.wav", "Bass/Analog Bass C.wav"}) {
        // A new copy for each path, so exactly one file is lacking. One missing recipe sound means
        // no project at all, not a project with a silent track.
        auto lacking = samples;
        lacking.erase(path);
        EXPECT_FALSE(DemoProject::make(lacking)) << path;
    }
    samples.erase("Drums/Conga 01.wav");  // not in the recipe
    EXPECT_TRUE(DemoProject::make(samples));
}

}  // namespace
}  // namespace velk
