// The sample editor's waveform on the offscreen platform, driven with QTest
// over a model of 2-second sounds: handle, cue and sweep drags, clicks,
// the context menu, accessibility, pinch and sideways scroll, cursors,
// repaints, the drag-out and the delayed spinner on the manual queue.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QImage>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QRegion>
#include <QPixmap>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/SoundEditFixture.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Views/Editor/SidewaysScroll.hpp"
#include "VelkStudio/Views/Editor/WaveformCueView.hpp"
#include "VelkStudio/Views/Editor/WaveformCursor.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Kind = WaveformViewValues::PictureOverlay;

// Drives the waveform widget with synthetic input and checks what reaches the editor state, the
// stored trim and cues, the undo names and the player's requests. SetUp selects a 2-second sound
// and lays the widget 400 points wide, so at full view 200 points are one second and a point is 5
// ms. The helpers pick a tool, zoom or send a mouse gesture, and most of them then run the manual
// queue, because the view catches up with state changes there. Playback requests are cleared at
// the start, so each test counts its own.
class WaveformCueViewTest : public test::SoundEditFixture {
protected:
    // The application must exist before any widget is made. The duration is set before the sound
    // is selected, so the editor takes it up, and the player's requests are cleared last among the
    // model steps, so that selecting leaves none behind.
    void SetUp() override {
        test::offscreenApplication();
        SoundEditFixture::SetUp();
        setDuration(a, 2);
        area<FocusCoordinator>(model()).select(a, false, false, false);
        library.settle();
        player().requests.clear();
        environment = std::make_unique<AppEnvironment>(AppEnvironment::of(model()));
        window = std::make_unique<QWidget>();
        view = &WaveformCueView::make(*environment, library.queue, window.get());
        view->widget()->setGeometry(0, 0, 400, 150);
        window->resize(400, 150);
    }

    EditorState& editor() { return environment->editorState; }
    QWidget* widget() { return view->widget(); }
    // Opens the drawer and picks the tool in one update; nullopt leaves the drawer open with no
    // tool. The queue then runs so that the view works with the new tool before the next gesture.
    void useTool(std::optional<WaveformTool> tool) {
        editor().updateDrawer([&](SampleEditorDrawer& drawer) {
            drawer.open();
            drawer.select(tool);
        });
        library.queue.runPending();
    }
    // Writes the visible range straight into the viewport and does not run the queue. A test that
    // waits for the view to react to the zoom, such as the one counting pictures, has to run it
    // itself.
    void zoomTo(double lower, double upper) {
        editor().updateViewport([&](WaveformViewport& viewport) { viewport.visible = {lower, upper}; });
    }
    // Dereferences the range without a check, so call it only where a sound is selected and has a
    // kept range.
    ClosedRange kept() { return *area<TrimCoordinator>(model()).keptRange(); }
    // The release goes to its own point without a move there first, so a test can let go somewhere
    // else than the last move, as the sweep test does. The queue runs only after the release, so
    // nothing queued is delivered in the middle of the gesture.
    void drag(QPoint from, const std::vector<QPoint>& through, QPoint to) {
        QTest::mousePress(widget(), Qt::LeftButton, {}, from);
        for (const QPoint& point : through) QTest::mouseMove(widget(), point);
        QTest::mouseRelease(widget(), Qt::LeftButton, {}, to);
        library.queue.runPending();
    }
    void click(int x, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(widget(), Qt::LeftButton, modifiers, QPoint(x, 75));
        library.queue.runPending();
    }
    // Adds the cue through the coordinator, not with a click, so it works whatever tool is active.
    // Tests that look at the selected cue clear the selection afterwards, so that a later
    // selection can only come from the click.
    CuePoint addCue(std::int64_t frame) {
        auto cue = area<CueCoordinator>(model()).addCue(frame);
        EXPECT_TRUE(cue);
        library.queue.runPending();
        return *cue;
    }
    // Needed where real paints or screen positions matter. The events are processed once more
    // after exposure, so the first paints are over before a test starts counting. A failed
    // assertion here leaves only this helper, not the test that called it.
    void show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }

    // Members go in reverse order, so the window is destroyed before the environment that the view
    // was made with. The view is a plain pointer that this class never deletes.
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<QWidget> window;
    WaveformCueView* view = nullptr;
};

TEST_F(WaveformCueViewTest, TrimHandlesStopShortOfTheOtherEndAndTheEdgesAndStoreOneTrim) {
    area<TrimCoordinator>(model()).setTrimRange({0.5, 1.5});
    useTool(WaveformTool::trim);
    const auto steps = undoNames().size();

    // The range 0.5 … 1.5 puts the handles at 100 and 300. The drag moves and returns, and since
    // the range ends as it began, there is neither an undo step nor a playback request.
    drag({100, 75}, {{102, 75}, {100, 75}}, {100, 75});  // back where it began
    EXPECT_EQ(undoNames().size(), steps);
    EXPECT_TRUE(player().requests.empty());

    drag({100, 75}, {{200, 75}, {380, 75}}, {380, 75});
    // Point 380 is 1.9 s, beyond the end at 1.5 s. The start stops 0.01 s before the end, so the
    // range can never be empty or turned round. Two moves still give a single playback request,
    // since the trim is stored on release.
    EXPECT_NEAR(kept().lowerBound, 1.49, 1e-9);
    EXPECT_EQ(undoNames().back(), "Trim");
    EXPECT_EQ(player().requests.size(), 1u);

    area<TrimCoordinator>(model()).setTrimRange({0.5, 1.5});
    zoomTo(0.25, 2);  // 350 pt for 1.75 s: the start handle at 50
    drag({50, 75}, {{20, 75}, {-40, 75}}, {-40, 75});
    // The pointer leaves the widget on the left, and the handle stops at the first visible time,
    // 0.25 s, not at the start of the sound.
    EXPECT_DOUBLE_EQ(kept().lowerBound, 0.25);

    zoomTo(0, 2);
    drag({300, 75}, {{260, 75}, {240, 75}}, {240, 75});
    // Point 240 is 1.2 s. Moving the end must leave the start from the drag before, 0.25 s, as it
    // was.
    EXPECT_NEAR(kept().upperBound, 1.2, 1e-9);
    EXPECT_DOUBLE_EQ(kept().lowerBound, 0.25);
    EXPECT_EQ(undoNames().back(), "Trim");
}

TEST_F(WaveformCueViewTest, TheSweepStoresTheUnionOfTheWashAndTheFinalRange) {
    useTool(WaveformTool::trim);
    // The sweep runs from 80 to 320, which is 0.4 … 1.6 s, and lets go at 240, or 1.2 s. The
    // stored range keeps the 1.6 already washed over; taking the release point alone would give
    // 0.4 … 1.2.
    drag({80, 75}, {{320, 75}}, {240, 75});
    EXPECT_EQ(kept(), (ClosedRange{0.4, 1.6}));
    EXPECT_EQ(view->trimWash(), std::nullopt);
    EXPECT_EQ(undoNames().back(), "Trim");
    EXPECT_EQ(player().requests.size(), 1u);  // the new trim plays

    // With the trim still at 0.4 … 1.6 a handle would stand at 320 and take the press. Clearing it
    // moves the handles to the outer ends, so the same stretch can be swept from right to left and
    // give the same ordered range.
    area<TrimCoordinator>(model()).clearTrim();
    drag({320, 75}, {{80, 75}}, {80, 75});
    EXPECT_EQ(kept(), (ClosedRange{0.4, 1.6}));

    // The pointer ends at 600, past the right edge, and the range stops at the sound's end, 2 s.
    // The press at 300 is 20 points from the end handle at 320, far enough to start a sweep.
    drag({300, 75}, {{450, 75}}, {600, 75});
    EXPECT_EQ(kept(), (ClosedRange{1.5, 2}));

    const auto steps = undoNames().size();
    // At this zoom 400 points show 0.03125 s, so the 10-point sweep covers about 0.0008 s. It is
    // far enough to count as a drag but too short to be a trim, and nothing is stored.
    zoomTo(0, 2.0 / 64);  // 10 pt are under 0.01 s
    drag({100, 75}, {{110, 75}}, {110, 75});
    EXPECT_EQ(undoNames().size(), steps);

    zoomTo(0, 2);
    drag({80, 75}, {{82, 75}}, {82, 75});  // under 4 pt: a click
    EXPECT_EQ(undoNames().size(), steps);
    // The click counts where the button went down: 80 points are 0.4 s, or frame 17,640. The
    // release point, 82, would give 18,081.
    EXPECT_EQ(editor().startMarkerFrame(), 17'640);
}

TEST_F(WaveformCueViewTest, ClicksReachCuesTheStartMarkerOrAddCues) {
    useTool(std::nullopt);
    const CuePoint cue = addCue(44'100);  // 1 s: x = 200
    editor().setSelectedCueID(std::nullopt);
    // Nine points from the cue still reach it and ten do not. The hit plays from the cue's own
    // time, 1 s, not from the 1.045 s under the pointer, and leaves the start marker unset.
    click(209);
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_DOUBLE_EQ(player().requests.back().start, 1);
    EXPECT_EQ(editor().selectedCueID(), cue.id);
    EXPECT_EQ(editor().startMarkerFrame(), std::nullopt);

    click(210);
    EXPECT_EQ(editor().startMarkerFrame(), 46'305);  // 1.05 s
    EXPECT_EQ(player().requests.size(), 2u);

    // Alt and a click add a cue whichever tool is active: 300 points are 1.5 s, or frame 66,150.
    // The new cue is removed at the end of each pass, so the next click does not land on it.
    for (const auto tool : {std::optional(WaveformTool::trim), std::optional(WaveformTool::tag),
                            std::optional<WaveformTool>()}) {
        useTool(tool);
        const auto before = editor().cues().size();
        click(300, Qt::AltModifier);
        ASSERT_EQ(editor().cues().size(), before + 1);
        EXPECT_EQ(editor().cues().back().positionFrames, 66'150);
        EXPECT_EQ(editor().selectedCueID(), editor().cues().back().id);
        area<CueCoordinator>(model()).removeCue(editor().cues().back().id);
        library.queue.runPending();
    }

    useTool(WaveformTool::tag);
    editor().setSelectedSoundTags({SoundTag{9, a, "bird", 0.4, 0.8}});
    editor().setSelectedSoundTagID(9);
    const auto plays = player().requests.size();
    // The tag covers 80 … 160, so the click falls inside it. It keeps the tag selected and plays
    // nothing, unlike a click on the bare waveform.
    click(120);
    EXPECT_EQ(editor().selectedSoundTagID(), 9);
    EXPECT_EQ(player().requests.size(), plays);
}

TEST_F(WaveformCueViewTest, WithoutASampleAClickOnlyPlacesTheMarkerAndTheSpectrogramMayBeMissing) {
    useTool(std::nullopt);
    // The spectrogram is chosen but there is no picture of it yet. The click must still place the
    // marker, at 0.5 s or frame 22,050, with nothing drawn.
    editor().updateDrawer([](SampleEditorDrawer& drawer) { drawer.selectDisplay(WaveformDisplay::spectrogram); });
    click(100);
    EXPECT_EQ(editor().startMarkerFrame(), 22'050);
    EXPECT_EQ(view->pictureCount(), 0);

    area<FocusCoordinator>(model()).select(std::nullopt, false, false, false);
    library.queue.runPending();
    player().requests.clear();
    click(200);
    // With nothing selected the time axis still has a length, 0.001 s, so a position never comes
    // from a division by zero. Half of it is 22.05 frames, which rounds to 22.
    const double t = 0.001 / 2;  // the shortest duration, half way
    EXPECT_EQ(editor().startMarkerFrame(), static_cast<std::int64_t>(std::llround(t * 44'100)));
    EXPECT_TRUE(player().requests.empty());
    // A cue needs a sound to belong to, so this click adds none while nothing is selected.
    click(200, Qt::AltModifier);
    EXPECT_TRUE(editor().cues().empty());
}

TEST_F(WaveformCueViewTest, CueMarkersPlayRemoveMoveAndDelete) {
    useTool(std::nullopt);
    const CuePoint first = addCue(44'100);
    const CuePoint second = addCue(46'305);  // 10 pt later
    useTool(WaveformTool::cue);
    // The cues stand at 200 and 210, both five points from the click. The tie goes to the later
    // one, and with the cue tool a click on a cue removes it.
    click(205);  // the later one takes it
    ASSERT_EQ(editor().cues().size(), 1u);
    EXPECT_EQ(editor().cues()[0].id, first.id);
    EXPECT_EQ(undoNames().back(), "Remove Cue");
    (void)second;

    // One second now fills 400 points. The pointer ends at 600, well outside, and the cue stops at
    // 1.5 s, or frame 66,150, although the sound itself goes on to 2 s.
    zoomTo(0.5, 1.5);  // the cue at 1 s stands at 200
    drag({200, 75}, {{300, 75}, {600, 75}}, {600, 75});
    EXPECT_EQ(undoNames().back(), "Move Cue");
    ASSERT_EQ(editor().cues().size(), 1u);
    EXPECT_EQ(editor().cues()[0].positionFrames, 66'150);  // the visible end

    zoomTo(0, 2);
    useTool(WaveformTool::trim);  // at 300 now; it cannot be dragged, a click plays it
    const auto steps = undoNames().size();
    editor().setSelectedCueID(std::nullopt);
    // The press lands on the cue, so the 40-point drag neither moves it nor sweeps a trim, which
    // the unchanged undo count shows. The release then acts as a click on the cue and plays from
    // 1.5 s.
    drag({300, 75}, {{340, 75}}, {340, 75});
    EXPECT_EQ(undoNames().size(), steps);
    EXPECT_EQ(editor().selectedCueID(), first.id);
    EXPECT_DOUBLE_EQ(player().requests.back().start, 1.5);

    // The menu is asked for two points beside the cue, which is close enough to mean that cue. The
    // event is sent directly, and the menu is then looked up among the widget's children.
    QContextMenuEvent menuAt(QContextMenuEvent::Mouse, QPoint(302, 20), widget()->mapToGlobal(QPoint(302, 20)));
    QApplication::sendEvent(widget(), &menuAt);
    QMenu* menu = widget()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Delete Cue"));
    menu->actions()[0]->trigger();
    library.queue.runPending();
    EXPECT_TRUE(editor().cues().empty());
    menu->close();
}

TEST_F(WaveformCueViewTest, HandlesAndCuesAreAccessibleChildrenAndTooltipsFollowTheHitTest) {
    useTool(WaveformTool::trim);
    addCue(55'125);  // 1.25 s
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget());
    ASSERT_NE(face, nullptr);
    // No trim has been set, yet both handles are there, at the two ends of the sound. They come
    // before the cues, so the first cue is child 2.
    ASSERT_EQ(face->childCount(), 3);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), QStringLiteral("Trim start"));
    EXPECT_EQ(face->child(1)->text(QAccessible::Name), QStringLiteral("Trim end"));
    EXPECT_EQ(face->child(2)->text(QAccessible::Name), QStringLiteral("Cue 1"));
    EXPECT_EQ(face->child(2)->text(QAccessible::Value), QStringLiteral("0:01.250"));
    EXPECT_EQ(face->child(0)->role(), QAccessible::Button);

    EXPECT_EQ(view->helpAt(3), "Drag to move where the sound starts");
    // The cue at 1.25 s stands at 250, two points from here. With the trim tool its tooltip is
    // just its name, since it cannot be dragged; with the cue tool the same point offers to remove
    // or move it.
    EXPECT_EQ(view->helpAt(252), "Cue 1");
    EXPECT_EQ(view->helpAt(150), "Drag across the sound to choose the part to keep.");
    useTool(WaveformTool::cue);
    EXPECT_EQ(view->helpAt(252), "Click to remove cue 1, drag to move it");
    EXPECT_EQ(view->helpAt(150), "Click to play from here. Drag into your DAW to use the file.");
}

// The spectrogram, when it is the picture shown, is an element of its own:
// a graphic named "Audio spectrogram" over the whole area, before the handles.
TEST_F(WaveformCueViewTest, TheSpectrogramIsAnAccessiblePictureNamedAudioSpectrogram) {
    useTool(WaveformTool::trim);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget());
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->childCount(), 2);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), QStringLiteral("Trim start"));

    Spectrogram picture;
    // The value list holds one byte for each column and band, 4 × 2 = 8, so its length must match
    // the two counts.
    picture.columns = 4;
    picture.bands = 2;
    picture.values = {10, 20, 30, 40, 50, 60, 70, 80};
    editor().setSpectrogramPicture(EditorState::SpectrogramPicture::ready(picture));
    editor().updateDrawer([](SampleEditorDrawer& drawer) { drawer.selectDisplay(WaveformDisplay::spectrogram); });
    library.queue.runPending();
    // The interface fetched at the beginning is used throughout, so its children have to follow
    // the state. The spectrogram goes in at index 0 and moves the handles up by one.
    ASSERT_EQ(face->childCount(), 3);
    QAccessibleInterface* spectrogram = face->child(0);
    EXPECT_EQ(spectrogram->text(QAccessible::Name), QStringLiteral("Audio spectrogram"));
    EXPECT_EQ(spectrogram->role(), QAccessible::Graphic);
    // Accessible rectangles are in screen coordinates, so the widget's corner is mapped to the
    // screen before comparing.
    EXPECT_EQ(spectrogram->rect(), QRect(widget()->mapToGlobal(QPoint(0, 0)), widget()->size()));
    EXPECT_EQ(face->child(1)->text(QAccessible::Name), QStringLiteral("Trim start"));

    editor().updateDrawer([](SampleEditorDrawer& drawer) { drawer.selectDisplay(WaveformDisplay::waveform); });
    library.queue.runPending();
    EXPECT_EQ(face->childCount(), 2);
}

TEST_F(WaveformCueViewTest, APinchZoomsAroundItsStartAndStopsAt64) {
    setDuration(a, 10);
    // The new duration is taken up when a sound is selected. Going to the other sound and back
    // makes the editor read it, and the assertion below stops the test if it did not.
    area<FocusCoordinator>(model()).select(b, false, false, false);
    area<FocusCoordinator>(model()).select(a, false, false, false);
    library.queue.runPending();
    ASSERT_DOUBLE_EQ(editor().viewport().duration, 10);
    // Sends one step of a native pinch with the pointer at 100, a quarter of the width. A zoom
    // step's value is a change relative to the scale so far: 0.5 means times 1.5.
    const auto pinch = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(100, 75),
                                  QPointF(100, 75), widget()->mapToGlobal(QPointF(100, 75)), value, QPointF());
        QApplication::sendEvent(widget(), &event);
        library.queue.runPending();
    };
    pinch(Qt::BeginNativeGesture, 0);
    pinch(Qt::ZoomNativeGesture, 0.5);
    pinch(Qt::ZoomNativeGesture, 1.0 / 3);  // 1.5 × 4/3 = 2
    pinch(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(editor().viewport().zoomLevel(), 2, 1e-9);
    // The time under the fingers, 2.5 s, has to stay a quarter of the way across. At zoom 2 five
    // seconds are visible, from 1.25 to 6.25 s.
    EXPECT_NEAR(editor().viewport().fraction(2.5), 0.25, 1e-9);

    pinch(Qt::BeginNativeGesture, 0);
    // This step asks for 100 times the present zoom of 2, so the limit of 64 takes effect.
    pinch(Qt::ZoomNativeGesture, 99);
    pinch(Qt::EndNativeGesture, 0);
    EXPECT_DOUBLE_EQ(editor().viewport().zoomLevel(), 64);

    // Where no pinch arrives, a Ctrl + wheel notch is one of 1.1 at the pointer.
    area<EditorCoordinator>(model()).fitTimeline();
    QWheelEvent notch(QPointF(100, 75), widget()->mapToGlobal(QPointF(100, 75)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget(), &notch);
    EXPECT_NEAR(editor().viewport().zoomLevel(), 1.1, 1e-9);
    EXPECT_NEAR(editor().viewport().fraction(2.5), 0.25, 1e-9);
}

// Pixel amounts are used as they are, when the sideways part outweighs the vertical one. Where
// there are only angle steps they count a third, so 120 becomes 40. The last field lets a vertical
// amount stand for a sideways one, and no movement at all gives nullopt, not 0.
TEST(SidewaysScrollTest, TheSidewaysPartOfAWheelEvent) {
    struct Case {
        SidewaysScroll::Wheel wheel;
        std::optional<double> delta;
    };
    const Case cases[] = {
        {{100, 0, 0, 0, false}, 100},
        {{-30, 10, 0, 0, false}, -30},
        {{10, 30, 0, 0, false}, std::nullopt},  // mostly vertical
        {{0, 30, 0, 0, false}, std::nullopt},
        {{0, 30, 0, 0, true}, 30},
        {{0, 0, 0, 120, true}, 40},  // a mouse wheel notch on X11
        {{0, 0, -120, 0, false}, -40},
        {{0, 0, 0, 0, true}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SidewaysScroll::delta(c.wheel), c.delta) << c.wheel.pixelX;
}

TEST_F(WaveformCueViewTest, SidewaysScrollPansOnlyOverTheViewAndOnlyWhenZoomed) {
    setDuration(a, 10);
    area<FocusCoordinator>(model()).select(b, false, false, false);
    area<FocusCoordinator>(model()).select(a, false, false, false);
    library.queue.runPending();
    widget()->setGeometry(0, 0, 500, 150);
    window->resize(500, 150);
    show();
    const auto wheel = [&](QWidget* target, QPoint at, QPoint pixels) {
        QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), pixels, QPoint(), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        return QApplication::sendEvent(target, &event);
    };
    // The whole sound is visible, so there is nowhere to pan and the range must not change.
    wheel(widget(), {250, 75}, {100, 0});
    EXPECT_EQ(editor().viewport().visible, (ClosedRange{0, 10}));

    zoomTo(2.5, 5);
    // The view shows 2.5 s over 500 points, so 100 points are 0.5 s. A positive amount moves
    // towards the beginning, from 2.5 … 5 to 2 … 4.5.
    wheel(widget(), {250, 75}, {100, 0});
    EXPECT_NEAR(editor().viewport().visible.lowerBound, 2.0, 1e-9);
    EXPECT_NEAR(editor().viewport().visible.upperBound, 4.5, 1e-9);

    window->resize(500, 300);  // below the view, inside its window
    wheel(window.get(), {250, 250}, {100, 0});
    EXPECT_NEAR(editor().viewport().visible.lowerBound, 2.0, 1e-9);

    // An event at the same local position but in another window must be ignored as well, so the
    // position alone cannot decide.
    QWidget other;
    other.resize(500, 150);
    other.show();
    wheel(&other, {250, 75}, {100, 0});
    EXPECT_NEAR(editor().viewport().visible.lowerBound, 2.0, 1e-9);
}

TEST_F(WaveformCueViewTest, CursorsHaveTheirHotSpotsAreSetOnceAndFallBack) {
    const QCursor& cue = WaveformCursor::cursor(WaveformPointers::Tool{WaveformTool::cue});
    EXPECT_EQ(cue.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cue.hotSpot(), QPoint(13, 23));
    const QCursor& move = WaveformCursor::cursor(WaveformPointers::MoveCue{});
    EXPECT_EQ(move.pixmap().deviceIndependentSize(), QSizeF(38, 34));
    EXPECT_EQ(move.hotSpot(), QPoint(13, 23));
    for (const WaveformTool tool : {WaveformTool::trim, WaveformTool::tag})
        EXPECT_EQ(WaveformCursor::cursor(WaveformPointers::Tool{tool}).hotSpot(), QPoint(13, 13));
    // The two trim edges show cursors of their own, each with its hot spot on
    // the bar and its arrow pointing out of the kept range.
    const QCursor& startEdge = WaveformCursor::cursor(WaveformPointers::Resize{TrimMarker::start});
    const QCursor& endEdge = WaveformCursor::cursor(WaveformPointers::Resize{TrimMarker::end});
    ASSERT_EQ(startEdge.shape(), Qt::BitmapCursor);
    ASSERT_EQ(endEdge.shape(), Qt::BitmapCursor);
    EXPECT_NE(startEdge.pixmap().toImage(), endEdge.pixmap().toImage());
    // The start edge's arrow points left, so its bar, where the hot spot is, sits further right in
    // the picture than the end edge's.
    EXPECT_GT(startEdge.hotSpot().x(), endEdge.hotSpot().x());
    // Counts the dark, mostly opaque pixels on both sides of the hot spot to tell which way the
    // arrow points. The image is in device pixels and the hot spot is not, so the hot spot is
    // scaled by the device pixel ratio first.
    const auto darkLeftOf = [](const QCursor& cursor) {
        const QImage image = cursor.pixmap().toImage();
        int left = 0, right = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 64)
                    (x < cursor.hotSpot().x() * image.devicePixelRatio() ? left : right)++;
        return left > right;
    };
    EXPECT_TRUE(darkLeftOf(startEdge));
    EXPECT_FALSE(darkLeftOf(endEdge));

    QWidget target;
    const WaveformPointer pointer = WaveformPointers::Tool{WaveformTool::trim};
    // The counter is shared by all widgets and tests, so only its increase means anything. Showing
    // the same pointer on the same widget again must not set the cursor a second time.
    const auto sets = WaveformCursor::setCount();
    WaveformCursor::show(&target, pointer);
    WaveformCursor::show(&target, pointer);
    EXPECT_EQ(WaveformCursor::setCount(), sets + 1);

    // Stands in for the picture loader and returns a null pixmap, so each pointer has to fall back
    // to a system shape.
    const auto missing = [](std::string_view, const QColor&, int) { return QPixmap(); };
    struct Case {
        WaveformPointer pointer;
        Qt::CursorShape shape;
    };
    const Case cases[] = {{WaveformPointers::Tool{WaveformTool::trim}, Qt::SizeHorCursor},
                          {WaveformPointers::Tool{WaveformTool::cue}, Qt::CrossCursor},
                          {WaveformPointers::Tool{WaveformTool::tag}, Qt::CrossCursor},
                          {WaveformPointers::MoveCue{}, Qt::OpenHandCursor}};
    for (const Case& c : cases) EXPECT_EQ(WaveformCursor::make(c.pointer, missing, 1).shape(), c.shape);
}

TEST_F(WaveformCueViewTest, PointerMovesPaintNothingAndThePlayheadRepaintsOnlyStrips) {
    useTool(WaveformTool::cue);
    show();
    const int paints = view->paintCount();
    for (int x = 10; x < 390; x += 40) QTest::mouseMove(widget(), QPoint(x, 60));
    QApplication::processEvents();
    EXPECT_EQ(view->paintCount(), paints);
    EXPECT_EQ(widget()->cursor().shape(), Qt::BitmapCursor);
    const auto pin = widget()->cursor().pixmap().cacheKey();
    // The pointer does not move here, so the changed pixmap key shows that choosing a tool sets
    // the cursor by itself.
    useTool(WaveformTool::trim);  // the cursor follows the tool where the pointer rests
    EXPECT_NE(widget()->cursor().pixmap().cacheKey(), pin);

    PlaybackState playing;
    playing.playing = PlaybackState::Playing{a, area<PlaybackCoordinator>(model()).wallNow()};
    playing.duration = 2;
    area<PlaybackCoordinator>(model()).setPlayback(playing);
    library.queue.runPending();
    ASSERT_TRUE(view->playheadRunning());
    // The repaint that comes with starting playback is let through before the log is reset.
    // Otherwise it could count as the widest paint and hide how narrow the playhead's strips are.
    QApplication::processEvents();
    view->resetPaintLog();
    const int before = view->paintCount();
    // The playhead's timer runs in Qt's event loop and not on the manual queue, so this waits in
    // real time, for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(view->paintCount() >= before + 3, 10000);
    EXPECT_LE(view->widestPaint(), 2 * 4);  // the old and the new strip

    playing.playing->sampleID = b;
    area<PlaybackCoordinator>(model()).setPlayback(playing);
    library.queue.runPending();
    EXPECT_FALSE(view->playheadRunning());
}

TEST_F(WaveformCueViewTest, TheWaveformPictureIsMadeAgainOnlyWhenItsInputsChange) {
    useTool(WaveformTool::cue);
    editor().setWaveform(EditorState::Waveform::ready({-0.5f, 0.5f, -0.2f, 0.3f, -0.9f, 0.8f}));
    library.queue.runPending();
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->pictureCount() == 1; }));
    addCue(22'050);
    editor().setStartMarkerFrame(44'100);
    // update() only schedules a paint, so the count read after it still comes before that paint.
    // The new cue and start marker are then drawn while the picture count stays at 1.
    widget()->update();
    const int paints = view->paintCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->paintCount() > paints; }));
    EXPECT_EQ(view->pictureCount(), 1);  // marks drawn over it leave it alone
    zoomTo(0.5, 1.5);
    library.queue.runPending();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->pictureCount() == 2; }));

    // At scale 2 the picture is made again, widened to the pixels, and drawn.
    QImage twice(800, 300, QImage::Format_ARGB32_Premultiplied);
    twice.setDevicePixelRatio(2);
    twice.fill(Qt::white);
    {
        // The painter must be finished before the image is read, hence the inner block. The
        // image's ratio was set earlier, so the view paints its 400 × 150 points over all 800 ×
        // 300 pixels.
        QPainter painter(&twice);
        view->paintRegion(painter, QRegion(widget()->rect()));
    }
    EXPECT_EQ(view->pictureCount(), 3);
    EXPECT_NE(twice.pixelColor(400, 150), QColor(Qt::white));
}

TEST_F(WaveformCueViewTest, ADragOutsideTrimmingCarriesTheFileOut) {
    std::vector<std::int64_t> carried;
    // The callback takes the place of a real drag and notes which record would leave. Two moves
    // beyond the click distance must still carry the file just once.
    view->dragOut = [&](const SampleRecord& record) { carried.push_back(record.id); };
    useTool(std::nullopt);
    drag({100, 75}, {{105, 75}, {110, 75}}, {110, 75});
    EXPECT_EQ(carried, std::vector<std::int64_t>{a});
    useTool(WaveformTool::trim);
    // The same movement sweeps a trim when the trim tool is active, so nothing more is carried
    // out.
    drag({100, 75}, {{105, 75}, {110, 75}}, {110, 75});
    EXPECT_EQ(carried.size(), 1u);
}

TEST_F(WaveformCueViewTest, TheSpinnerWaitsAFifthOfASecondForOneSampleAndDisplay) {
    useTool(std::nullopt);
    auto& queue = library.queue;
    editor().setWaveformPicture(EditorState::Waveform::reading());
    queue.runPending();
    // The picture arrives after 190 ms. The further 100 ms pass the point where the spinner was
    // due, so this fails if the pending wait is not dropped.
    queue.advance(190ms);
    editor().setWaveformPicture(EditorState::Waveform::ready({0.1f, -0.1f}));
    queue.advance(100ms);
    EXPECT_EQ(view->overlay(), Kind::none);

    editor().setWaveformPicture(EditorState::Waveform::reading());
    // The second reading starts a wait of its own. The spinner is absent at 199 ms and there at
    // 200, so nothing is left over from the first one.
    queue.runPending();
    queue.advance(199ms);
    EXPECT_EQ(view->overlay(), Kind::none);
    queue.advance(1ms);
    EXPECT_EQ(view->overlay(), Kind::spinner);

    editor().setSpectrogramPicture(EditorState::SpectrogramPicture::reading());
    editor().updateDrawer([](SampleEditorDrawer& drawer) { drawer.selectDisplay(WaveformDisplay::spectrogram); });
    queue.runPending();
    // Switching the display starts the wait afresh, even though the spinner for the waveform was
    // already up.
    EXPECT_EQ(view->overlay(), Kind::none);
    queue.advance(200ms);
    EXPECT_EQ(view->overlay(), Kind::spinner);

    for (const auto display : allWaveformDisplays) {
        editor().updateDrawer([&](SampleEditorDrawer& drawer) { drawer.selectDisplay(display); });
        editor().setWaveformPicture(EditorState::Waveform::unavailable());
        editor().setSpectrogramPicture(EditorState::SpectrogramPicture::unavailable());
        queue.runPending();
        // A failed picture is reported at once, without the delay. Both pictures are made
        // unavailable, so the result holds for whichever display the loop has chosen.
        EXPECT_EQ(view->overlay(), Kind::unreadable) << toString(display);
    }
    area<FocusCoordinator>(model()).select(std::nullopt, false, false, false);
    editor().setWaveformPicture(EditorState::Waveform::unavailable());
    queue.runPending();
    // With no sound selected there is nothing to call unreadable, so the same state shows no
    // overlay.
    EXPECT_EQ(view->overlay(), Kind::none);
}

}  // namespace
}  // namespace velk
