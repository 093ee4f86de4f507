/*
 * Covers the order in which a sequencer's sounds are collected for loading, and how gestures
 * become undoable edits. A recorder takes the state at begin and end, and nested gestures fold
 * into the outermost one. The resulting edit is applied to whatever state is current, so changes
 * made since to other parts are preserved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Sequencing/LoadedSounds.hpp"
#include "VelkCore/Features/Music/Sequencing/SequencerUndo.hpp"

namespace velk {
namespace {

DrumPattern drumsOfSamples(const std::vector<std::int64_t>& samples) {
    DrumPattern pattern;
    for (const std::int64_t id : samples) pattern.addTrack(id, "Kick", "Kick", {}, false);
    return pattern;
}

MelodyPattern melodyOfSamples(const std::vector<std::optional<std::int64_t>>& samples) {
    MelodyPattern pattern;
    for (const auto& id : samples) pattern.addTrack(id, "Keys", 60);
    return pattern;
}

// States built with different bars differ only in their drums, which makes bars a simple marker
// for before and after.
SequencerState stateWithBars(std::int64_t bars, std::optional<double> tempo = 120) {
    return SequencerState{DrumPattern({}, 0, bars), MelodyPattern(), std::nullopt, tempo};
}

TEST(LoadedSounds, DrumSoundsFirstEachOnceWhileTheLibraryHoldsThem) {
    const DrumPattern drums = drumsOfSamples({3, 0, 5, 3});
    const MelodyPattern melody = melodyOfSamples({8, std::nullopt, 5, 9});
    struct Case {
        LoadedSounds::Scope scope;
        std::vector<std::int64_t> expected;
    };
    for (const auto& c : std::vector<Case>{{LoadedSounds::Scope::drums, {3, 5}},
                                           {LoadedSounds::Scope::melody, {8, 5}},
                                           {LoadedSounds::Scope::all, {3, 5, 8}}}) {
        SCOPED_TRACE(static_cast<int>(c.scope));
        std::vector<std::int64_t> asked;
        const auto found = LoadedSounds::sampleIDs(drums, melody, c.scope, [&](std::int64_t id) {
            asked.push_back(id);
            return id != 9;
        });
        EXPECT_EQ(found, c.expected);
        if (c.scope == LoadedSounds::Scope::all) {
            // Sample 0 and the empty assignment are skipped without a question. The second 3 and 5
            // are asked about again, so repeats are removed only after the check, and 9 is asked
            // about but refused.
            EXPECT_EQ(asked, (std::vector<std::int64_t>{3, 5, 3, 8, 5, 9}));
        }
    }
}

TEST(SequencerUndo, TheOutermostGestureMakesOneEdit) {
    const SequencerState s1 = stateWithBars(1), s2 = stateWithBars(2), s3 = stateWithBars(3), s4 = stateWithBars(4);
    SequencerEditRecorder recorder;
    recorder.begin("A", s1);
    recorder.begin("B", s2);
    // Closing the inner gesture yields no edit. The outer end then spans s1 to s4 under the name
    // A, and s2 and s3 leave no trace.
    EXPECT_EQ(recorder.end(s3), std::nullopt);
    EXPECT_TRUE(recorder.isOpen());
    EXPECT_EQ(recorder.end(s4), (SequencerEdit{"A", s1, s4}));
    EXPECT_FALSE(recorder.isOpen());

    recorder.rename("ignored");
    recorder.begin("A", s1);
    // A new name only takes hold while a gesture is open; the earlier rename did nothing.
    recorder.rename("C");
    EXPECT_EQ(recorder.end(s2)->name, "C");

    recorder.begin("A", s1);
    // A gesture that changed nothing closes without an edit. A further end with none open is
    // harmless and does not push the depth below 0.
    EXPECT_EQ(recorder.end(s1), std::nullopt);
    EXPECT_FALSE(recorder.isOpen());
    EXPECT_EQ(recorder.end(s2), std::nullopt);
    EXPECT_EQ(recorder.depth(), 0);
    EXPECT_EQ(SequencerEdit::make("none", s1, s1), std::nullopt);
}

TEST(SequencerUndo, UndoAndRedoCarryOnlyWhatTheEditChanged) {
    const SequencerState d1 = stateWithBars(1, 120), d2 = stateWithBars(2, 120);
    const auto edit = SequencerEdit::make("Drums", d1, d2);
    ASSERT_TRUE(edit);
    // The edit changed only the drums, so the tempo of 140 set afterwards survives both undo and
    // redo.
    EXPECT_EQ(edit->undone(stateWithBars(2, 140)), stateWithBars(1, 140));
    EXPECT_EQ(edit->redone(stateWithBars(1, 140)), stateWithBars(2, 140));

    SequencerState grooved = stateWithBars(3);
    grooved.grooveID = "house";
    SequencerState later = grooved;
    // The melody track is added after the groove. Undoing the groove must restore the drums and
    // the groove ID but leave that track in place.
    later.melody.edit().addTrack(4, "Keys", 60);
    const auto groove = SequencerEdit::make("Groove", stateWithBars(1), grooved);
    SequencerState expected = stateWithBars(1);
    expected.melody = later.melody;
    EXPECT_EQ(groove->undone(later), expected);

    EXPECT_NE(stateWithBars(1, std::nullopt), stateWithBars(1, 120));
}

}  // namespace
}  // namespace velk
