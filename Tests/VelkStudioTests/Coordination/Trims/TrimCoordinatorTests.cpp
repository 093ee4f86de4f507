// Trims and sound edits stored in the library and the editor together, each
// one undo step; playing the selected trim and ending a marker drag.

#include <gtest/gtest.h>

#include <filesystem>

#include "../SoundEditFixture.hpp"
#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

// Runs trims and sound edits through the trim, noise reduction and undo coordinators and compares
// what each call leaves behind. stored() reads the library's row, EditorState holds the editor's
// copy, and undoNames() shows whether a step was recorded. Calls without a sample argument, such
// as setTrimRange, setTrimFadeOut, clearTrim and playTrim, act on the sample chosen through
// FocusCoordinator, so a test selects before it uses them. Playback is judged by the requests that
// reach the player and by the preview in PlaybackStore.
class TrimCoordination : public test::SoundEditFixture {
protected:
    static SampleEdit reversed() {
        SampleEdit edit;
        edit.reverse = true;
        return edit;
    }
};

// A trim that covers the file with no fade and a neutral edit carries no information, so it gets
// neither a row nor an undo step.
TEST_F(TrimCoordination, WholeFileTrimsAreNoTrimsAndRepeatsRecordNothing) {
    auto& trims = area<TrimCoordinator>(model());
    trims.setTrim(SampleTrim(0, 10, 0), a, "Trim");
    EXPECT_EQ(stored(a), std::nullopt);
    EXPECT_TRUE(undoNames().empty());

    struct Case {
        double inset;
        bool kept;
    };
    // A small tolerance decides what counts as the whole file. 0.0004 to 9.9996 still does and is
    // dropped, while 0.0006 to 9.9994 is stored as a real trim.
    for (const Case& c : {Case{0.0004, false}, Case{0.0006, true}}) {
        trims.setTrim(SampleTrim(c.inset, 10 - c.inset, 0), b, "Trim");
        EXPECT_EQ(stored(b).has_value(), c.kept) << c.inset;
    }
    trims.setTrim(SampleTrim(2, 4, 0.1), c, "Trim");
    // The same trim again is no change. The two names expected below come from the 0.0006 case on
    // b and from the first call for c.
    trims.setTrim(SampleTrim(2, 4, 0.1), c, "Trim");
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Trim", "Trim"}));
    EXPECT_EQ(area<EditorState>(model()).trim(c), SampleTrim(2, 4, 0.1));
}

TEST_F(TrimCoordination, AReversedWholeFileIsNoSelectedTrimAndRemovingATrimKeepsTheEdit) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    auto& trims = area<TrimCoordinator>(model());
    // The range is the whole file, but the reverse edit is not neutral, so the row has to stay to
    // carry it.
    trims.setTrim(SampleTrim(0, 10, 0, reversed()), a, "Edit Sound");
    EXPECT_EQ(stored(a), SampleTrim(0, 10, 0, reversed()));
    EXPECT_EQ(area<FocusCoordinator>(model()).selectedTrim(), std::nullopt);
    // With no selected trim the fade and the playback both do nothing, which leaves the one step
    // from setTrim and no player request.
    trims.setTrimFadeOut(0.5);
    trims.playTrim();
    EXPECT_EQ(undoNames().size(), 1u);
    EXPECT_TRUE(player().requests.empty());

    // A new range keeps the edit already stored, so the sample is still reversed after it is cut
    // to 2 to 6.
    trims.setTrimRange({2, 6});
    trims.setTrimFadeOut(0.5);
    EXPECT_EQ(stored(a), SampleTrim(2, 6, 0.5, reversed()));
    // Removing the trim widens the range back to 0 to 10 and drops the 0.5 fade. The row survives
    // because the reverse edit is still in it.
    trims.clearTrim();
    EXPECT_EQ(stored(a), SampleTrim(0, 10, 0, reversed()));
    EXPECT_EQ(undoNames().back(), "Remove Trim");
    area<UndoCoordinator>(model()).undoLastEdit();
    EXPECT_EQ(stored(a), SampleTrim(2, 6, 0.5, reversed()));
    EXPECT_EQ(area<EditorState>(model()).trim(a), SampleTrim(2, 6, 0.5, reversed()));
}

TEST_F(TrimCoordination, ResettingSeveralSamplesIsOneStepOverTheChangedOnes) {
    SampleEdit louder;
    louder.gainDB = 6;
    area<TrimCoordinator>(model()).setTrims({{a, SampleTrim(1, 3, 0, louder)}, {c, SampleTrim(0, 10, 0, reversed())}},
                                            "Setup");
    // Without a name of its own the step gets the default one. It counts the three samples asked
    // for, although b is already neutral and does not change.
    area<TrimCoordinator>(model()).changeEdits({a, b, c}, std::nullopt, [](SampleEdit& edit) { edit = SampleEdit{}; });
    EXPECT_EQ(undoNames().back(), "Edit Sound for 3 samples");
    // Resetting the edit takes away the 6 dB and leaves the range 1 to 3 alone.
    EXPECT_EQ(stored(a), SampleTrim(1, 3, 0));
    EXPECT_EQ(stored(c), std::nullopt);  // a neutral whole file loses its row

    area<NoiseReductionCoordinator>(model()).setNoiseReduction({b}, 0.004);  // clamped to 0 before comparing: nothing
    EXPECT_EQ(stored(b), std::nullopt);
    EXPECT_EQ(undoNames().size(), 2u);
}

TEST_F(TrimCoordination, StoreErrorsLeaveStateAndAreShownPerSampleOnUndo) {
    // Both rows are written before the store starts refusing, so the undo further down has two
    // samples to restore.
    area<TrimCoordinator>(model()).changeEdits({a, b}, std::string("Reverse"),
                                               [](SampleEdit& edit) { edit.reverse = true; });
    ASSERT_EQ(undoNames().back(), "Reverse for 2 samples");
    refuseTrimWrites();

    int alerts = 0;
    // The message is the same sentence for both samples, so the changes of the detail are counted
    // to tell two reports from one.
    const ObservedBase* detail = &area<MessagesCoordinator>(model()).errorDetailObserved();
    const auto connection = detail->changed().connect([&] { ++alerts; });
    area<UndoCoordinator>(model()).undoLastEdit();
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(), "Could not save the trim.");
    EXPECT_EQ(alerts, 2);
    auto& editorState = area<EditorState>(model());
    // The refused undo leaves the editor on the value the store still has, not on the one the undo
    // wanted.
    EXPECT_EQ(editorState.trim(a), SampleTrim(0, 10, 0, reversed()));

    area<TrimCoordinator>(model()).setTrim(SampleTrim(1, 2, 0), c, "Trim");
    EXPECT_EQ(editorState.trim(c), std::nullopt);
    // A change of several samples words its error in the plural even for one sample, unlike
    // setTrim and the undo above.
    area<TrimCoordinator>(model()).changeEdits({c}, std::nullopt, [](SampleEdit& edit) { edit.gainDB = 3; });
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(), "Could not save the trims.");
    EXPECT_EQ(editorState.trim(c), std::nullopt);
}

TEST_F(TrimCoordination, PlayingATrimOfAMissingFileShowsTheTextAndSchedulesNothing) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    area<TrimCoordinator>(model()).setTrimRange({1, 4});
    // Removes the file behind the library's back: the sample is still listed, so its absence shows
    // when the trim is played.
    std::filesystem::remove(area<LibraryDataCoordinator>(model()).sampleByID()[a]->url());
    area<TrimCoordinator>(model()).playTrim();
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(),
              "a is not available. Put the file back or connect its drive, then Rescan.");
    EXPECT_EQ(area<PlaybackStore>(model()).preview(), std::nullopt);
    EXPECT_TRUE(player().requests.empty());
}

TEST_F(TrimCoordination, AMarkerDragStoresAndPlaysTheNewRangeOnlyWhenItMoved) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    // One complete drag of the end marker. An ASSERT that fails in the inner lambda leaves just
    // that lambda, so the drag is still finished afterwards.
    const auto drag = [&](double from, double to) {
        area<EditorState>(model()).updateDrawer([&](SampleEditorDrawer& drawer) {
            drawer.open();
            drawer.select(WaveformTool::trim);
            ASSERT_TRUE(drawer.beginMarkerDrag(TrimMarker::end, from));
            drawer.moveMarkerDrag(to);
        });
        area<TrimCoordinator>(model()).finishMarkerDrag();
        EXPECT_EQ(area<EditorState>(model()).drawer().markerDrag, std::nullopt);
    };
    // The marker ends where it began, so the drag closes without a row, a step or a sound.
    drag(10, 10);
    EXPECT_EQ(stored(a), std::nullopt);
    EXPECT_TRUE(player().requests.empty());

    // Moving the end from 10 to 6 stores 0 to 6 as one step and plays that range at once.
    drag(10, 6);
    EXPECT_EQ(stored(a), SampleTrim(0, 6, 0));
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Trim"});
    ASSERT_EQ(player().requests.size(), 1u);
    const auto& played = player().requests[0];
    EXPECT_TRUE(played.region);
    EXPECT_EQ(played.start, 0);
    EXPECT_EQ(played.end, 6);
    // The stored fade is 0, yet playback gets the short declick fade in its place.
    EXPECT_EQ(played.fadeOut, SampleTrim::declick);
    EXPECT_EQ(area<PlaybackStore>(model()).preview(), a);
}

}  // namespace
}  // namespace velk
