/*
 * Pins down what EditorState stores for the sample editor and which names it reports to observers
 * on each change. Most tests set up a state, attach a NotificationRecorder, make one or more calls
 * and compare the recorded names in order. Drawer changes go through updateDrawer, while closing,
 * ending a tag drag and selecting a sample have calls of their own on the state. The chosen sound
 * is the value checked in the preferences, so the last test builds further states over the same
 * store.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

using namespace velk;

namespace {

using Presentation = SampleEditorDrawer::Presentation;

// The preferences are declared first because the state is constructed from them.
class EditorStateTest : public testing::Test {
protected:
    InMemoryPreferences defaults;
    EditorState state{defaults};
};

// Two columns of one band need two values. Both carry the level, so grids of different levels
// compare unequal while their shape stays the same.
Spectrogram grid(std::uint8_t level) {
    Spectrogram spectrogram;
    spectrogram.columns = 2;
    spectrogram.bands = 1;
    spectrogram.values = {level, level};
    return spectrogram;
}

}  // namespace

TEST_F(EditorStateTest, StartsClosedWithTheWaveformAndExpandedHelp) {
    EXPECT_EQ(state.drawer().presentation, Presentation::closed);
    EXPECT_EQ(state.drawer().tool, std::nullopt);
    EXPECT_EQ(state.drawer().display, WaveformDisplay::waveform);
    EXPECT_TRUE(state.drawer().isHelpExpanded);
    EXPECT_FALSE(state.drawer().helpFoldedOnce);
    EXPECT_EQ(state.waveformPicture().phase(), EditorPicturePhase::nothing);
    EXPECT_EQ(state.spectrogramPicture().phase(), EditorPicturePhase::nothing);
    EXPECT_TRUE(state.waveformValue().empty());
}

// Plain setters compare first and stay silent on an equal value, as does replaceTrims with an
// equal map. setTrim, in-place updates and the revision bump report even when nothing differs, so
// an observer must not take a notification as proof of a change.
TEST_F(EditorStateTest, EqualAssignmentsNotifyNothingButTrimsAndRevisionsAlwaysDo) {
    state.setCues({CuePoint{1, 7, 100, "a"}});
    state.setViewport(WaveformViewport(4));
    state.setTrim(SampleTrim(1, 2, 0), 7);
    // Attached after the setup, so those first assignments are not recorded. Each take also
    // empties the list, which lets the later checks see only what followed.
    NotificationRecorder notified(state.observables());

    state.setCues({CuePoint{1, 7, 100, "a"}});
    state.setViewport(WaveformViewport(4));
    state.setDrawer(state.drawer());
    state.setSelectedTag(std::nullopt);
    state.replaceTrims({{7, SampleTrim(1, 2, 0)}});
    state.setSpectrogramPicture(EditorState::SpectrogramPicture::nothing());
    EXPECT_TRUE(notified.take().empty());

    state.setTrim(SampleTrim(1, 2, 0), 7);
    state.updateViewport([](WaveformViewport&) {});
    state.bumpFileInfoRevision();
    EXPECT_EQ(notified.take(), (std::vector<std::string>{"trims", "viewport", "fileInfoRevision"}));

    // Two entries give two notifications, one for each sample, and a nullopt entry removes the
    // trim of sample 7.
    state.setTrims({{7, std::nullopt}, {8, SampleTrim(0, 1, 0)}});
    EXPECT_EQ(notified.take(), (std::vector<std::string>{"trims", "trims"}));
    EXPECT_EQ(state.trim(7), std::nullopt);
    EXPECT_EQ(state.trim(8), SampleTrim(0, 1, 0));
}

// Two assignments of the same samples leave the revision at 2, so a reader can watch the counter
// instead of comparing whole waveforms.
TEST_F(EditorStateTest, AnEqualWaveformStillStepsTheRevision) {
    state.setWaveform(EditorState::Waveform::ready({-1, 1}));
    NotificationRecorder notified(state.observables());
    state.setWaveform(EditorState::Waveform::ready({-1, 1}));
    EXPECT_EQ(notified.take(), std::vector<std::string>{"waveformRevision"});
    EXPECT_EQ(state.waveformRevision(), 2);
    EXPECT_EQ(state.waveformValue(), (std::vector<float>{-1, 1}));
    state.setWaveform(EditorState::Waveform::unavailable());
    EXPECT_TRUE(state.waveformValue().empty());
}

// A drag from 1 to 1.05 is too short to give a range, while one from 1 to 1.25 is long enough. In
// both cases ending it clears the drag, so a further endTagDrag returns nullopt.
TEST_F(EditorStateTest, TagDragEndsWithARangeOnlyWhenLongEnough) {
    const auto drag = [&](std::optional<std::int64_t> tagID, double to) {
        state.updateDrawer([&](SampleEditorDrawer& drawer) {
            drawer.open();
            drawer.select(WaveformTool::tag);
            if (tagID) drawer.beginTagResize(*tagID, TagEdge::end, 1, ClosedRange{1, 3});
            else drawer.beginTagDrag(1);
            drawer.moveTagDrag(to);
        });
    };
    drag(std::nullopt, 1.05);
    EXPECT_EQ(state.endTagDrag(10), std::nullopt);
    EXPECT_EQ(state.drawer().tagDrag, std::nullopt);

    drag(5, 1.25);
    const auto ended = state.endTagDrag(10);
    ASSERT_TRUE(ended);
    // The pair carries the id of the resized tag and its new range: the end edge moved from 3 to
    // 1.25 and the start stayed at 1.
    EXPECT_EQ(ended->first, 5);
    EXPECT_EQ(ended->second, (ClosedRange{1, 1.25}));
    EXPECT_EQ(state.drawer().tagDrag, std::nullopt);
    EXPECT_EQ(state.endTagDrag(10), std::nullopt);
}

TEST_F(EditorStateTest, ClosingKeepsToolAndDisplayAndDropsDragsAndTag) {
    state.updateDrawer([](SampleEditorDrawer& drawer) {
        drawer.open();
        drawer.select(WaveformTool::trim);
        drawer.selectDisplay(WaveformDisplay::spectrogram);
        drawer.beginMarkerDrag(TrimMarker::start, 0.5);
    });
    state.setSelectedTag(EditorTag{EditorTagKind::species, "Turdus merula", "Blackbird", {1, 2}, std::nullopt});
    NotificationRecorder notified(state.observables());
    state.show(false);
    EXPECT_EQ(notified.take(), (std::vector<std::string>{"drawer", "selectedTag"}));
    EXPECT_EQ(state.drawer().presentation, Presentation::closed);
    EXPECT_EQ(state.drawer().markerDrag, std::nullopt);
    EXPECT_EQ(state.selectedTag(), std::nullopt);

    // Closing again still reports the drawer, which is updated in place, but not selectedTag,
    // which is already nullopt.
    state.show(false);
    EXPECT_EQ(notified.take(), std::vector<std::string>{"drawer"});
    state.show(true);
    EXPECT_EQ(state.drawer().tool, WaveformTool::trim);
    EXPECT_EQ(state.drawer().display, WaveformDisplay::spectrogram);
}

// Only compact turns into open; a closed drawer stays closed. The drawer is reported in all three
// cases, even where its presentation stays as it was.
TEST_F(EditorStateTest, SelectingASampleOpensOnlyACompactDrawer) {
    for (const auto& [from, to] : {std::pair{Presentation::compact, Presentation::open},
                                  std::pair{Presentation::closed, Presentation::closed},
                                  std::pair{Presentation::open, Presentation::open}}) {
        state.updateDrawer([from](SampleEditorDrawer& drawer) { drawer.presentation = from; });
        NotificationRecorder notified(state.observables());
        state.sampleSelected();
        EXPECT_EQ(state.drawer().presentation, to);
        EXPECT_EQ(notified.take(), std::vector<std::string>{"drawer"});
    }
}

// Both pictures keep their own phase, and the display decides which is reported: reading for the
// spectrogram, ready for the waveform.
TEST_F(EditorStateTest, PicturePhaseFollowsTheDisplay) {
    state.setWaveform(EditorState::Waveform::ready({0, 0}));
    state.setSpectrogramPicture(EditorState::SpectrogramPicture::reading());
    state.updateDrawer([](SampleEditorDrawer& drawer) { drawer.display = WaveformDisplay::spectrogram; });
    EXPECT_EQ(state.picturePhase(), EditorPicturePhase::reading);
    state.updateDrawer([](SampleEditorDrawer& drawer) { drawer.display = WaveformDisplay::waveform; });
    EXPECT_EQ(state.picturePhase(), EditorPicturePhase::ready);
}

TEST_F(EditorStateTest, OnlyAReadySpectrogramCounts) {
    for (const auto& [picture, has] : {std::pair{EditorState::SpectrogramPicture::reading(), false},
                                       std::pair{EditorState::SpectrogramPicture::unavailable(), false},
                                       std::pair{EditorState::SpectrogramPicture::nothing(), false},
                                       std::pair{EditorState::SpectrogramPicture::ready(grid(9)), true}}) {
        state.setSpectrogramPicture(picture);
        EXPECT_EQ(state.hasSpectrogram(), has);
        EXPECT_EQ(state.spectrogramValue() != nullptr, has);
    }
    EXPECT_NE(EditorState::SpectrogramPicture::ready(grid(1)), EditorState::SpectrogramPicture::ready(grid(2)));
}

TEST_F(EditorStateTest, TheChosenSoundIsKeptInTheSettings) {
    state.setChosenSoundTagSound("wren");
    EXPECT_EQ(defaults.string(EditorState::soundTagNameKey), "wren");
    EXPECT_EQ(EditorState(defaults).chosenSoundTagSound(), "wren");
    // Clearing the choice removes the key instead of storing an empty text, so a new state starts
    // with nullopt.
    state.setChosenSoundTagSound(std::nullopt);
    EXPECT_FALSE(defaults.contains(EditorState::soundTagNameKey));
    EXPECT_EQ(EditorState(defaults).chosenSoundTagSound(), std::nullopt);
}
