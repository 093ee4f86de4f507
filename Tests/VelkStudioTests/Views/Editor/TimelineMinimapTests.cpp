// The minimap on the offscreen platform over a 60-second recording 400
// points wide: when it shows, clicks and drags that centre the view, the
// playhead's timer, and its accessible value and steps.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>
#include <QWidget>

#include "FieldRecordingViewFixture.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Views/Editor/TimelineMinimap.hpp"

namespace velk {
namespace {

// Checks that the minimap and the editor's viewport stay in step. SetUp selects a sample and lays
// the strip 400 points wide, so one second is about 6.67 points. The tests set the visible range
// with showFrom or send mouse events to the strip, and then read the range back from the editor.
// Mouse changes are read only after release() has run the manual queue.
class TimelineMinimapTest : public test::FieldRecordingViewFixture {
protected:
    void SetUp() override {
        FieldRecordingViewFixture::SetUp();
        // The duration is set before the sample is selected, so the editor opens it with 60 s,
        // which the first test checks.
        setDuration(a, 60);
        selectSample(a);
        minimap = &TimelineMinimap::make(*environment, library.queue, window.get());
        minimap->widget()->setGeometry(0, 0, 400, 26);
        window->resize(400, 26);
        library.queue.runPending();
    }

    QWidget* strip() { return minimap->widget(); }
    ClosedRange visible() { return editor().viewport().visible; }
    void press(int x) { QTest::mousePress(strip(), Qt::LeftButton, {}, QPoint(x, 13)); }
    void moveTo(int x) { QTest::mouseMove(strip(), QPoint(x, 13)); }
    // Runs the queue after the release, so the checks that follow see the finished gesture; press
    // and moveTo leave the queue alone.
    void release(int x) {
        QTest::mouseRelease(strip(), Qt::LeftButton, {}, QPoint(x, 13));
        library.queue.runPending();
    }

    TimelineMinimap* minimap = nullptr;
};

TEST_F(TimelineMinimapTest, ShownOnlyWhileZoomedIn) {
    EXPECT_EQ(editor().viewport().duration, 60);
    EXPECT_TRUE(strip()->isHidden());
    EXPECT_EQ(strip()->height(), 0);
    showFrom(0, 59.5);
    EXPECT_FALSE(strip()->isHidden());
    EXPECT_EQ(strip()->height(), 26);
    showFrom(0, 60);
    EXPECT_TRUE(strip()->isHidden());
}

TEST_F(TimelineMinimapTest, AClickCentresItsTimeButNotOnTheFrame) {
    showFrom(40, 50);  // the frame and handle at 266.7 … 333.3
    // Point 100 is 15 s, so the 10 s view becomes 10 … 20 and its frame moves to 66.7 … 133.3.
    // Taken as a click, point 90 would centre 13.5 s and start the view at 8.5.
    press(100);
    release(100);
    EXPECT_NEAR(visible().lowerBound, 10, 1e-9);
    EXPECT_NEAR(visible().upperBound, 20, 1e-9);
    press(90);  // on the handle now: no click
    release(90);
    EXPECT_NEAR(visible().lowerBound, 10, 1e-9);
}

TEST_F(TimelineMinimapTest, DraggingTheHandleMovesTheFrameOneToOneWhereverItIsGrabbed) {
    for (const int grabbed : {4, 36}) {
        showFrom(0, 6);  // frame 0 … 40, centred on 3 s
        press(grabbed);
        // Both grabs travel 40 points, which is 6 s. Centring the frame on the pointer instead
        // would end at 3.6 s for the grab at 4 and at 8.4 s for the one at 36.
        moveTo(grabbed + 20);
        moveTo(grabbed + 40);  // 10 % of the width
        release(grabbed + 40);
        EXPECT_NEAR(visible().lowerBound, 6, 1e-9) << grabbed;
        EXPECT_NEAR(visible().upperBound, 12, 1e-9) << grabbed;
    }
}

TEST_F(TimelineMinimapTest, WithTheWholeRecordingVisibleNothingMoves) {
    showFrom(0, 60);
    strip()->show();  // as if shown, to send it clicks
    press(100);
    release(100);
    press(200);
    moveTo(260);
    release(260);
    EXPECT_EQ(visible(), (ClosedRange{0, 60}));
}

TEST_F(TimelineMinimapTest, ThePlayheadRunsOnlyWhileTheSelectedSoundPlays) {
    showFrom(15, 30);
    auto& playback = area<PlaybackCoordinator>(model());
    PlaybackState playing;
    playing.playing = PlaybackState::Playing{a, playback.wallNow()};
    playing.duration = 60;
    playback.setPlayback(playing);
    library.queue.runPending();
    EXPECT_TRUE(minimap->playheadRunning());
    // Playback goes on, but for another sound than the selected one, and that alone must stop the
    // timer.
    playing.playing->sampleID = b;
    playback.setPlayback(playing);
    library.queue.runPending();
    EXPECT_FALSE(minimap->playheadRunning());
}

TEST_F(TimelineMinimapTest, AssistiveTechnologyReadsTheViewAndMovesItAQuarter) {
    showFrom(15, 30);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(strip());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name), "Whole recording overview");
    EXPECT_EQ(element->text(QAccessible::Value), "Showing 0:15.000 to 0:30.000 of 1:00.000");
    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_TRUE(actions);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    library.queue.runPending();
    // A quarter of the 15 s view is 3.75 s, so the centre goes from 22.5 to 26.25.
    EXPECT_NEAR(visible().lowerBound + (visible().upperBound - visible().lowerBound) / 2, 26.25, 1e-9);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    library.queue.runPending();
    EXPECT_NEAR(visible().lowerBound, 15, 1e-9);
}

}  // namespace
}  // namespace velk
