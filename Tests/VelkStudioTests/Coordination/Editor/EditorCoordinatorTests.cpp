// The editor drawer's coordination: zoom and pan of the timeline, the five
// stored settings, the help that folds after the first edit.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "../ModelLibrary.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;
using Presentation = SampleEditorDrawer::Presentation;

// Fractional seconds of the system clock since its epoch. playheadAt subtracts from it to turn a
// playhead position into a start moment.
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class EditorCoordinationTest : public test::TwoSampleModelTest {
protected:
    EditorState& editor() { return area<EditorState>(model()); }
    Preferences& settings() { return area<Preferences>(model()); }
    // `id` plays with its playhead at `seconds` now.
    void playheadAt(std::int64_t id, double seconds) {
        PlaybackState state;
        // Playing holds the moment playback began, not a position. A playhead at 3 s is therefore
        // a start 3 s ago, and it keeps moving on while the test runs.
        state.playing = PlaybackState::Playing{id, wallSeconds() - seconds};
        state.duration = 10;
        area<PlaybackCoordinator>(model()).setPlayback(state);
    }
};

TEST_F(EditorCoordinationTest, ZoomKeepsThePlayheadOfTheSelectedSampleInsideTheViewElseTheMiddle) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    struct Case {
        const char* name;
        std::optional<std::int64_t> playing;
        double playhead;
        ClosedRange after;
    };
    // A zoom by 2 halves the 10 s view to 5 s and leaves the anchor at the same fraction of the
    // view. The playhead at 3 s sits at 30 %, so the new view starts at 3 - 0.3 * 5 = 1.5. Without
    // a usable playhead the anchor is the middle, 5 s, which gives 2.5 to 7.5.
    for (const Case& c :
         {Case{"playhead at 30 %", a, 3, {1.5, 6.5}}, Case{"nothing playing", std::nullopt, 0, {2.5, 7.5}},
          Case{"another sample", b, 3, {2.5, 7.5}}}) {
        // Each case needs a fresh view of the whole 10 s. Otherwise the zoom would build on the
        // last one and reach 4 instead of 2.
        editor().setViewport(WaveformViewport(10));
        if (c.playing) playheadAt(*c.playing, c.playhead);
        else area<PlaybackCoordinator>(model()).setPlayback({});
        area<EditorCoordinator>(model()).zoomTimeline(2);
        EXPECT_DOUBLE_EQ(editor().viewport().zoomLevel(), 2) << c.name;
        // The playhead follows the wall clock, so the bounds cannot be exact. The lower bound is
        // half the playhead here, so 0.01 allows about 20 ms between placing the playhead and
        // zooming.
        EXPECT_NEAR(editor().viewport().visible.lowerBound, c.after.lowerBound, 0.01) << c.name;
        EXPECT_NEAR(editor().viewport().visible.upperBound, c.after.upperBound, 0.01) << c.name;
    }
    // A playhead outside the view is no anchor.
    editor().setViewport(WaveformViewport(10));
    editor().updateViewport([](WaveformViewport& viewport) { viewport.visible = {0, 5}; });
    // The sample is the selected one and is playing, but 9 s lies beyond the visible 0 to 5 s. The
    // anchor falls back to the middle, 2.5 s.
    playheadAt(a, 9);
    EXPECT_DOUBLE_EQ(area<EditorCoordinator>(model()).timelineZoomAnchor(), 2.5);
}

TEST_F(EditorCoordinationTest, ZoomStopsAtItsLimitsAndNeedsASound) {
    EXPECT_FALSE(area<EditorCoordinator>(model()).canZoomTimelineIn());  // nothing selected
    area<FocusCoordinator>(model()).select(a, false, false, false);
    // One step below the upper limit: a further factor of 2 gives 64, where zooming in is refused.
    editor().updateViewport([](WaveformViewport& viewport) { viewport.zoomTo(32, 5); });
    EXPECT_TRUE(area<EditorCoordinator>(model()).canZoomTimelineIn());
    area<EditorCoordinator>(model()).zoomTimeline(2);
    EXPECT_DOUBLE_EQ(editor().viewport().zoomLevel(), 64);
    EXPECT_FALSE(area<EditorCoordinator>(model()).canZoomTimelineIn());
    // Fitting shows the whole sound again, and from there no step out is left.
    area<EditorCoordinator>(model()).fitTimeline();
    EXPECT_FALSE(area<EditorCoordinator>(model()).canZoomTimelineOut());

    // A duration of 0 leaves no timeline to zoom. canZoomTimelineIn still answers true for it, so
    // the zoom calls have to cope with such a sample themselves.
    area<LibraryDataCoordinator>(model()).mutate(b, [](SampleRecord& record) { record.duration = 0; });
    area<FocusCoordinator>(model()).select(b, false, false, false);
    EXPECT_TRUE(area<EditorCoordinator>(model()).canZoomTimelineIn());
    EXPECT_FALSE(area<EditorCoordinator>(model()).canZoomTimelineOut());
    // Attached after the selection, so that only what the two zoom calls cause is recorded. An
    // empty list shows that they did not even announce a change.
    NotificationRecorder notified(editor().observables());
    area<EditorCoordinator>(model()).zoomTimeline(2);
    area<EditorCoordinator>(model()).zoomTimelineTo(4, 0);
    EXPECT_TRUE(notified.names().empty());
}

TEST_F(EditorCoordinationTest, DraggingTheContentRightShowsEarlierSeconds) {
    editor().setViewport(WaveformViewport(10));
    editor().updateViewport([](WaveformViewport& viewport) { viewport.visible = {3, 5}; });
    // The 2 s in view spread over a width of 500, so a drag of 100 is worth 100 / 500 * 2 = 0.4 s.
    // Dragging right subtracts it: 3 to 5 becomes 2.6 to 4.6.
    area<EditorCoordinator>(model()).panTimeline(100, 500);
    EXPECT_NEAR(editor().viewport().visible.lowerBound, 2.6, 1e-9);
    EXPECT_NEAR(editor().viewport().visible.upperBound, 4.6, 1e-9);
    // A width of 0 gives no scale to turn the drag into seconds, so the view has to stay where it
    // was.
    area<EditorCoordinator>(model()).panTimeline(100, 0);
    EXPECT_NEAR(editor().viewport().visible.lowerBound, 2.6, 1e-9);
}

TEST_F(EditorCoordinationTest, TheDrawerSettingsRoundTrip) {
    editor().show(true);
    area<EditorCoordinator>(model()).toggleSampleEditorTool(WaveformTool::cue);
    area<EditorCoordinator>(model()).setDisplay(WaveformDisplay::spectrogram);
    area<EditorCoordinator>(model()).showEditor(false);
    EXPECT_EQ(settings().boolValue("editor.open"), false);
    EXPECT_EQ(settings().string("editor.tool"), "cue");
    EXPECT_EQ(settings().string("editor.display"), "spectrogram");
    EXPECT_EQ(settings().boolValue("editor.help"), true);
    EXPECT_EQ(settings().boolValue("editor.helpFolded"), false);

    // Taken from the drawer in memory, after the calls above have written the settings.
    const SampleEditorStoredState stored = editor().drawer().storedState();
    // The presentation, the tool and the display all differ from what was stored, so the equality
    // below can only come from loading.
    editor().setDrawer(SampleEditorDrawer(Presentation::open, std::nullopt, WaveformDisplay::waveform, false, true));
    area<EditorCoordinator>(model()).loadSampleEditor();
    EXPECT_EQ(editor().drawer().storedState(), stored);

    // Compact has no stored flag; an unknown tool reads as none.
    editor().updateDrawer([](SampleEditorDrawer& drawer) { drawer.presentation = Presentation::compact; });
    // The earlier showEditor(false) left editor.open in the settings. Storing a compact drawer has
    // to remove that key, because loading takes its absence to mean compact.
    area<EditorCoordinator>(model()).storeSampleEditor();
    EXPECT_FALSE(settings().contains("editor.open"));
    // Written straight into the settings, as no WaveformTool value could produce this string.
    settings().set("editor.tool", std::string("brush"));
    area<EditorCoordinator>(model()).loadSampleEditor();
    EXPECT_EQ(editor().drawer().presentation, Presentation::compact);
    EXPECT_EQ(editor().drawer().tool, std::nullopt);

    // The first selection opens a compact drawer and says so.
    area<FocusCoordinator>(model()).select(a, false, false, false);
    EXPECT_EQ(editor().drawer().presentation, Presentation::open);
    EXPECT_EQ(settings().boolValue("editor.open"), true);
}

TEST_F(EditorCoordinationTest, NothingIsWrittenDuringARestoreOrAScreenshotRun) {
    editor().show(true);
    // While this flag is set, a toggle that would otherwise write editor.tool leaves the settings
    // alone.
    area<AppServices>(model()).isRestoringLibrary = true;
    area<EditorCoordinator>(model()).toggleSampleEditorTool(WaveformTool::trim);
    EXPECT_FALSE(settings().contains("editor.tool"));
    // Cleared before the second half, so that only the environment variable can hold back the
    // writes there.
    area<AppServices>(model()).isRestoringLibrary = false;

    ::setenv("TESSMERE_SNAPSHOT", "", 1);
    area<EditorCoordinator>(model()).toggleSampleEditorTool(WaveformTool::trim);
    area<EditorCoordinator>(model()).storeSampleEditor();
    // Planted past the coordinator: a load that honoured it would close the drawer, whereas the
    // drawer is expected to end up compact.
    settings().set("editor.open", false);
    area<EditorCoordinator>(model()).loadSampleEditor();
    ::unsetenv("TESSMERE_SNAPSHOT");
    EXPECT_FALSE(settings().contains("editor.tool"));
    EXPECT_EQ(editor().drawer().presentation, Presentation::compact);  // the stored flag is ignored
}

TEST_F(EditorCoordinationTest, TheFirstCueFoldsTheHelpOnce) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    area<EditorCoordinator>(model()).showEditor(true);
    ASSERT_TRUE(editor().drawer().isHelpExpanded);
    // The first cue changes two settings: the help is folded, and helpFolded records that this has
    // happened.
    ASSERT_TRUE(area<CueCoordinator>(model()).addCue(100));
    EXPECT_FALSE(editor().drawer().isHelpExpanded);
    EXPECT_EQ(settings().boolValue("editor.help"), false);
    EXPECT_EQ(settings().boolValue("editor.helpFolded"), true);

    // Opens the help again without touching the record that it was folded once. That record is
    // what keeps the second cue from folding it.
    editor().updateDrawer([](SampleEditorDrawer& drawer) { drawer.setHelp(true); });
    ASSERT_TRUE(area<CueCoordinator>(model()).addCue(200));
    EXPECT_TRUE(editor().drawer().isHelpExpanded);
    EXPECT_EQ(settings().boolValue("editor.help"), true);
}

}  // namespace
}  // namespace velk
