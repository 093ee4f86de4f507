// The piano roll on the offscreen platform over a model on the manual
// queue, 12 points a step: the gestures and their undo names, clicks and the
// 3-point square, auditions while moving, selections dragged together,
// stretching, the picking box, the keys, the reveal, the kept bar pictures,
// the playhead and the note elements for screen readers.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelFixture.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Views/Melody/PianoRoll.hpp"

namespace velk {
namespace {

// The roll's window, which sees the keys the roll leaves.
class KeyWindow final : public QWidget {
public:
    // Keys in order of arrival. One gets here only when the roll leaves its key event unaccepted,
    // since Qt then offers the event to the parent widget.
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The test's own modifier presses are not what the roll passed on.
        const int key = event->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
            keys.push_back(key);
    }
};

// What a test compares of a note. The id is left out because notes added by a gesture get one the
// test can't know beforehand, and velocity is checked separately where it matters.
struct Cell {
    std::int64_t pitch;
    double start;
    double length;
    // Compares the doubles exactly, which works because the expected starts and lengths are whole
    // steps.
    bool operator==(const Cell&) const = default;
};

// Lets a failed EXPECT_EQ print notes as {60, 4, 2}; GoogleTest finds the operator through the
// namespace of Cell.
std::ostream& operator<<(std::ostream& out, const Cell& c) {
    return out << "{" << c.pitch << ", " << c.start << ", " << c.length << "}";
}

// Puts a real roll in a shown window and drives it with events sent straight to its widgets. A
// test usually calls give for a known pattern, then drag or key, then compares cells, undoNames
// and the selection.
class PianoRollTest : public test::ModelFixture {
protected:
    // 768 points of grid over the 64 steps of four bars, at 16 steps a bar.
    static constexpr double stepWidth = 12;

    void SetUp() override {
        // The application has to exist before any widget is constructed.
        test::offscreenApplication();
        model = make();
        environment = std::make_unique<AppEnvironment>(AppEnvironment::of(*model));
        window = std::make_unique<KeyWindow>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is the parent and deletes the roll, so the raw pointer is valid only until
        // TearDown resets the window.
        roll = new PianoRoll(*environment, queue, window.get());
        layout->addWidget(roll);
        // Only a starting width: what the vertical scroll bar takes can be read once the roll is
        // laid out, and the final width is worked out from that.
        window->resize(900, 400);
        window->show();
        settle();
        // 64 steps over exactly 768 points: the keyboard, the grid, and
        // whatever the vertical scroll bar takes.
        const int bar = roll->width() - roll->scrollArea()->viewport()->width();
        window->resize(46 + 768 + bar, 400);
        settle();
        // The application keeps the modifiers of the last press or release
        // it saw, an earlier test's Shift too.
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    }
    void TearDown() override {
        // The window goes first and takes the roll with it, so no widget is left when the model is
        // released.
        window.reset();
        model.reset();
    }

    // Runs the queued work and Qt's events by turns. One can give rise to the other, as when a
    // model change leads to a layout or a repaint, so a single pass could stop halfway; four
    // rounds are the limit a chain of such steps may need.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            queue.runPending();
            QCoreApplication::processEvents();
        }
    }
    MelodyState& state() { return area<MelodyState>(*model); }
    const MelodyTrack& track(std::size_t index = 0) { return state().pattern().tracks.at(index); }
    std::vector<Cell> cells(std::size_t index = 0) {
        std::vector<Cell> out;
        for (const MelodyNote& n : track(index).notes) out.push_back({n.pitch, n.start, n.length});
        // By start, then by pitch, so expected lists don't depend on the order in which the
        // pattern stores its notes. {72, 4, 2} comes before {64, 8, 2} because it starts earlier.
        std::sort(out.begin(), out.end(), [](const Cell& l, const Cell& r) {
            return l.start != r.start ? l.start < r.start : l.pitch < r.pitch;
        });
        return out;
    }
    // The undo steps since the last pattern given, oldest first.
    std::vector<std::string> undoNames() {
        std::vector<std::string> names;
        const auto& steps = area<UndoCoordinator>(*model).undoList().undoable();
        // Starts at the mark that give took, so steps from earlier patterns in the same test are
        // not counted.
        for (std::size_t i = undoMark; i < steps.size(); ++i) names.push_back(steps[i].name);
        return names;
    }
    // Four bars; the first track, of sample 2, shown, holding these notes.
    void give(std::vector<MelodyNote> notes, std::vector<MelodyNote> other = {}, std::int64_t bars = 4) {
        MelodyPattern made;
        made.addTrack(2, "lead", 60);
        made.addTrack(3, "bass", 48);
        made.tracks[0].notes = std::move(notes);
        made.tracks[1].notes = std::move(other);
        made.bars = bars;
        // The pattern is passed without a move because the next line still needs the id of its
        // first track.
        state().setPattern(made);
        state().updateSession([&](MelodySession& s) { s.selectedTrack = made.tracks[0].id; });
        settle();
        // Taken last, after settling, so anything the setup itself put on the undo list lies below
        // the mark.
        undoMark = area<UndoCoordinator>(*model).undoList().depth();
    }
    // The velocity is fixed at 0.8, the same value a clicked-in note is expected to get.
    static MelodyNote note(std::string id, std::int64_t pitch, double start, double length) {
        return MelodyNote{std::move(id), pitch, start, length, 0.8f};
    }
    // The grid point at a step and the middle of a pitch's row.
    QPoint at(double step, std::int64_t pitch) {
        // Reads the current geometry, so a point is right only for the bar count and scroll in
        // force when it is computed. With 12 points a step and no scroll, at(20.5, 67) is x = 246
        // and y = 12 * 60 + 6 = 726. The y counts from the top of the whole 128-row grid, not of
        // the visible part.
        const auto g = roll->rollGeometry();
        return {static_cast<int>(std::lround((step - g.left) * g.stepWidth)), static_cast<int>(12 * (127 - pitch) + 6)};
    }
    void press(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mousePress(roll->grid(), Qt::LeftButton, modifiers, p);
    }
    // Built by hand to look like a drag: no button caused the event, but the left one is held. It
    // carries no modifiers even during a Shift drag, so the picking box has to go by the Shift of
    // the press.
    void move(QPoint p) {
        QMouseEvent event(QEvent::MouseMove, QPointF(p), roll->grid()->mapToGlobal(QPointF(p)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(roll->grid(), &event);
    }
    // Settles, while press and move don't. The manual queue therefore stands still during a drag
    // unless the test calls settle itself.
    void release(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseRelease(roll->grid(), Qt::LeftButton, modifiers, p);
        settle();
    }
    // With no points in between this is a click, released where it was pressed. Otherwise the
    // release comes at the last point.
    void drag(QPoint from, const std::vector<QPoint>& through, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(from, modifiers);
        for (const QPoint& p : through) move(p);
        release(through.empty() ? from : through.back(), modifiers);
    }
    // Sent to the roll itself, whichever widget has focus; what the roll leaves goes on to the
    // window.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(roll, static_cast<Qt::Key>(key), modifiers);
        settle();
    }
    std::vector<std::int64_t> auditioned() {
        std::vector<std::int64_t> out;
        for (const auto& a : drums->auditions) out.push_back(a.pitch);
        return out;
    }
    // Qt keeps the interface and owns it, so callers must not delete it.
    QAccessibleInterface* accessible() { return QAccessible::queryAccessibleInterface(roll); }

    std::shared_ptr<AppModel> model;
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<KeyWindow> window;
    PianoRoll* roll = nullptr;
    std::size_t undoMark = 0;
};

TEST_F(PianoRollTest, TheGridIsLaidOutFromTheWidthOffered) {
    give({});
    const auto g = roll->rollGeometry();
    EXPECT_DOUBLE_EQ(g.stepWidth, stepWidth);
    // Four bars fit the width exactly, so there is nothing to scroll.
    EXPECT_DOUBLE_EQ(g.maxScroll, 0);
    EXPECT_EQ(roll->grid()->width(), 768);
    // 128 pitches at 12 points a row.
    EXPECT_EQ(roll->grid()->height(), 1536);
    EXPECT_EQ(roll->keyboard()->width(), 46);
    // The last clicked-in length of a new roll is 2 steps.
    EXPECT_DOUBLE_EQ(roll->gesture().lastLength(), 2);
}

TEST_F(PianoRollTest, EachGestureIsOneNamedStep) {
    struct Case {
        const char* name;
        std::set<std::string> selectedBefore;
        QPoint from;
        // Without a value the gesture is a click at from.
        std::optional<QPoint> to;
        bool shift;
        std::vector<Cell> notes;
        std::vector<std::string> undo;
        // Without a value the selection isn't checked, as for an added note whose id is unknown
        // here. An empty set is a real demand: nothing may be selected.
        std::optional<std::set<std::string>> selectedAfter;
    };
    // "a" 60 from step 4 for 4 steps; "b" 64 from step 10 for 2.
    const std::vector<Cell> start{{60, 4, 4}, {64, 10, 2}};
    // Needed before the table, because at reads the roll's geometry while the cases are built.
    // Each case later gives four bars again, so the points stay right.
    give({});
    // "body, drag" goes from x = 60 to 84 and up two rows, so note a moves by 24 / 12 = 2 steps
    // and 2 pitches. "end, drag" takes the end near step 8 to 9.9, which lands on 10 and makes the
    // length 6. In "selected note, shift" the movement has no effect: Shift on a note only toggles
    // it.
    const Case cases[] = {
        {"empty, click", {}, at(20.5, 67), std::nullopt, false, {{60, 4, 4}, {64, 10, 2}, {67, 20, 2}}, {"Add Note"}, std::nullopt},
        {"empty, drag", {}, at(20.5, 67), at(25.2, 67), false, {{60, 4, 4}, {64, 10, 2}, {67, 20, 5}}, {"Add Note"}, std::nullopt},
        {"empty, shift", {}, at(20.5, 67), at(30, 50), true, start, {}, std::set<std::string>{}},
        {"body, click", {}, at(5, 60), std::nullopt, false, {{64, 10, 2}}, {"Remove Note"}, std::set<std::string>{}},
        {"body, drag", {}, at(5, 60), at(7, 62), false, {{62, 6, 4}, {64, 10, 2}}, {"Move Note"}, std::set<std::string>{"a"}},
        {"selection, drag", {"a", "b"}, at(5, 60), at(7, 62), false, {{62, 6, 4}, {66, 12, 2}}, {"Move Notes"}, std::set<std::string>{"a", "b"}},
        {"end, click", {}, at(7.8, 60), std::nullopt, false, {{64, 10, 2}}, {"Remove Note"}, std::nullopt},
        {"end, drag", {}, at(7.8, 60), at(9.9, 60), false, {{60, 4, 6}, {64, 10, 2}}, {"Change Note Length"}, std::set<std::string>{"a"}},
        {"note, shift", {"b"}, at(5, 60), std::nullopt, true, start, {}, std::set<std::string>{"a", "b"}},
        {"selected note, shift", {"a", "b"}, at(5, 60), at(9, 70), true, start, {}, std::set<std::string>{"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives fresh notes and a fresh undo mark for each case, so no case sees what the one
        // before did.
        give({note("a", 60, 4, 4), note("b", 64, 10, 2)});
        state().setSelectedNotes(c.selectedBefore);
        settle();
        const Qt::KeyboardModifiers modifiers = c.shift ? Qt::ShiftModifier : Qt::NoModifier;
        drag(c.from, c.to ? std::vector<QPoint>{*c.to} : std::vector<QPoint>{}, modifiers);
        EXPECT_EQ(cells(), c.notes);
        EXPECT_EQ(undoNames(), c.undo);
        if (c.selectedAfter) {
            EXPECT_EQ(state().selectedNotes(), *c.selectedAfter);
        }
        EXPECT_FALSE(roll->gesture().active());
        EXPECT_EQ(roll->gesture().box(), std::nullopt);
    }
    // A note added by a click is selected alone, and takes focus.
    give({note("a", 60, 4, 4)});
    drag(at(30.5, 72), {});
    ASSERT_EQ(track().notes.size(), 2u);
    EXPECT_EQ(state().selectedNotes(), (std::set<std::string>{track().notes.back().id}));
    EXPECT_EQ(track().notes.back().velocity, 0.8f);
    EXPECT_EQ(window->focusWidget(), roll);
}

TEST_F(PianoRollTest, ClicksAndTheThreePointSquare) {
    give({});
    // Two clicks on one empty spot: the second lands on the note and removes it.
    drag(at(8.5, 60), {});
    // The first click left a note of length 2 from step 8 to 10, so 8.5 is now inside it.
    drag(at(8.5, 60), {});
    EXPECT_TRUE(cells().empty());
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Add Note", "Remove Note"}));

    // Exactly 3 points both ways is still a click.
    give({note("a", 60, 4, 4)});
    const QPoint from = at(5, 60);
    // Each point is within 3 of the press, though the second is 6 away from the first in both
    // directions. The distance must be measured from the press, not from the last point.
    drag(from, {from + QPoint(3, 3), from + QPoint(-3, -3), from + QPoint(3, -3)});
    EXPECT_TRUE(cells().empty());

    // One point more moves.
    give({note("a", 60, 4, 4)});
    drag(from, {from + QPoint(4, 0)});
    EXPECT_EQ(cells(), (std::vector<Cell>{{60, 4, 4}}));  // less than half a step: it stays
    EXPECT_TRUE(undoNames().empty());                     // and a gesture that changed nothing leaves no step
}

TEST_F(PianoRollTest, MovingAuditionsEachNewPitchOnceAndSidewaysNone) {
    give({note("a", 60, 4, 4)});
    // The first move is 4 points up: enough to leave the click square but only a third of a row,
    // so the pitch is still 60 and nothing sounds. The move to step 5.2 stays on 61 and must not
    // repeat it.
    drag(at(5, 60), {at(5, 60) + QPoint(0, -4), at(5, 61), at(5.2, 61), at(5, 62), at(5, 63)});
    EXPECT_EQ(auditioned(), (std::vector<std::int64_t>{61, 62, 63}));
    EXPECT_EQ(cells(), (std::vector<Cell>{{63, 4, 4}}));
    drums->auditions.clear();
    // From step 5 to 12 is 7 steps, which takes the start from 4 to 11.
    drag(at(5, 63), {at(7, 63), at(9, 63), at(12, 63)});
    EXPECT_TRUE(drums->auditions.empty());
    EXPECT_EQ(cells(), (std::vector<Cell>{{63, 11, 4}}));
}

TEST_F(PianoRollTest, ASelectionMovesTogetherAndStopsTogetherAtTheEdge) {
    give({note("a", 60, 4, 2), note("b", 120, 8, 2), note("c", 50, 12, 2)});
    state().setSelectedNotes({"a", "b", "c"});
    settle();
    // Holding one selected note moves all three by the same 2 steps and 3 pitches.
    drag(at(4.5, 60), {at(6.5, 63)});
    EXPECT_EQ(cells(), (std::vector<Cell>{{63, 6, 2}, {123, 10, 2}, {53, 14, 2}}));
    EXPECT_EQ(state().selectedNotes().size(), 3u);
    // b is 4 below the top: 10 rows up moves everything by 4.
    drag(at(6.5, 63), {at(6.5, 66), at(6.5, 70), at(6.5, 73)});
    EXPECT_EQ(cells(), (std::vector<Cell>{{67, 6, 2}, {127, 10, 2}, {57, 14, 2}}));
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Move Notes", "Move Notes"}));
}

TEST_F(PianoRollTest, AStretchKeepsAtLeastOneStepAndTheNextNoteTakesItsLength) {
    give({note("a", 60, 4, 4)});
    // The end is pulled back almost to the note's start at step 4, which would leave no whole
    // step, so the length stops at 1.
    drag(at(7.8, 60), {at(6, 60), at(4.2, 60)});
    EXPECT_EQ(cells(), (std::vector<Cell>{{60, 4, 1}}));
    EXPECT_DOUBLE_EQ(roll->gesture().lastLength(), 1);
    // A plain click takes the length the stretch left behind, 1 and no longer the 2 of a new roll.
    drag(at(20.5, 70), {});
    EXPECT_EQ(cells(), (std::vector<Cell>{{60, 4, 1}, {70, 20, 1}}));
}

TEST_F(PianoRollTest, AShiftBoxAddsToTheSelectionAndShrinkingDropsAgain) {
    give({note("a", 60, 4, 2), note("b", 62, 8, 2), note("c", 80, 30, 2)});
    state().setSelectedNotes({"c"});
    settle();
    // The box to the next point spans steps 2 to 11 and pitches 66 to 58. That takes in a and b; c
    // lies outside at step 30 and is selected only because it was before the press.
    press(at(2, 66), Qt::ShiftModifier);
    move(at(11, 58));
    settle();
    EXPECT_EQ(state().selectedNotes(), (std::set<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(roll->shown().box);
    // Shrunk back before the notes: they leave the selection again.
    move(at(3, 65));
    settle();
    EXPECT_EQ(state().selectedNotes(), (std::set<std::string>{"c"}));
    move(at(11, 58));
    release(at(11, 58), Qt::ShiftModifier);
    EXPECT_EQ(state().selectedNotes(), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(roll->shown().box, std::nullopt);
    // Picking notes changes the selection but not the pattern, so it leaves no undo step.
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(PianoRollTest, AClickPastTheEndAddsNothing) {
    give({note("a", 60, 4, 2)}, {}, 1);  // one bar over 768 points: 48 a step
    state().setSelectedNotes({"a"});
    settle();
    // Calls the roll's handlers directly with points 10 and then 40 past the grid's width, in the
    // row of pitch 60. The 30 points between them make it a drag and not just a click; neither may
    // add a note, but the selection is cleared.
    roll->gridPressed(QPointF(roll->rollGeometry().gridWidth + 10, 12 * 67 + 6));
    roll->gridMoved(QPointF(roll->rollGeometry().gridWidth + 40, 12 * 67 + 6));
    roll->gridReleased();
    settle();
    EXPECT_EQ(cells(), (std::vector<Cell>{{60, 4, 2}}));
    EXPECT_TRUE(state().selectedNotes().empty());
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(PianoRollTest, TheKeys) {
    give({note("a", 60, 4, 2), note("b", 64, 8, 2)});
    roll->setFocus();
    state().setSelectedNotes({"a"});
    settle();
    // With Shift an arrow moves an octave, 60 to 72; without it a semitone, 72 to 71.
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(cells(), (std::vector<Cell>{{72, 4, 2}, {64, 8, 2}}));
    key(Qt::Key_Down);
    EXPECT_EQ(cells(), (std::vector<Cell>{{71, 4, 2}, {64, 8, 2}}));
    key(Qt::Key_Escape);
    EXPECT_TRUE(state().selectedNotes().empty());
    // Keys the roll used, Escape with a selection among them, must not reach the window as well.
    EXPECT_TRUE(window->keys.empty());
    // With nothing selected the arrows, Delete and Escape reach the window.
    for (const int each : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape}) key(each);
    EXPECT_EQ(window->keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_Delete, Qt::Key_Backspace,
                                              Qt::Key_Escape}));
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(state().selectedNotes(), (std::set<std::string>{"a", "b"}));
    // Without Control the letter means nothing to the roll and is passed on.
    key(Qt::Key_A);
    EXPECT_EQ(window->keys.back(), Qt::Key_A);
    key(Qt::Key_Delete);
    EXPECT_TRUE(cells().empty());
    EXPECT_EQ(undoNames().back(), "Delete Notes");

    // Space starts a stopped sequencer and stops a playing one, whatever the selection.
    drums->calls.clear();
    key(Qt::Key_Space);
    EXPECT_EQ(drums->calls.back(), "start");
    // Set by hand, because the roll decides between start and stop by the transport in the
    // playback store, while drums only records the calls.
    environment->playbackStore.setTransport(SequencerTransport::playing(0, 0));
    settle();
    key(Qt::Key_Space);
    EXPECT_EQ(drums->calls.back(), "stop");
}

TEST_F(PianoRollTest, TheRollRevealsTheNotesMiddleOrTheRoot) {
    // True if the middle of the visible part falls in the pitch's row; for 60 that is y from 804
    // to 816. It suits only pitches more than half a view from the top and bottom, since the
    // scroll bar can't bring the outermost rows to the middle.
    const auto centred = [&](std::int64_t pitch) {
        const QScrollBar* bar = roll->scrollArea()->verticalScrollBar();
        const int middle = bar->value() + roll->scrollArea()->viewport()->height() / 2;
        const int row = 12 * (127 - static_cast<int>(pitch));
        return middle >= row && middle <= row + 12;
    };
    // A new track id reveals again.
    give({});
    EXPECT_TRUE(centred(60)) << roll->scrollArea()->verticalScrollBar()->value();
    MelodyPattern next = state().pattern();
    // Halfway between the lowest and highest note is (48 + 72) / 2 = 60. The average would be
    // about 57 and the median 50, so these notes tell the rules apart, and the root of 30 must be
    // ignored while there are notes.
    next.tracks[1].notes = {note("x", 48, 0, 1), note("y", 72, 4, 1), note("z", 50, 6, 1)};
    next.tracks[1].rootNote = 30;
    state().setPattern(next);
    state().updateSession([&](MelodySession& s) { s.selectedTrack = next.tracks[1].id; });
    settle();
    EXPECT_EQ(roll->trackID(), next.tracks[1].id);
    EXPECT_TRUE(centred(60)) << roll->scrollArea()->verticalScrollBar()->value();
    // The first track has no notes, so its root decides.
    next.tracks[0].rootNote = 96;
    state().setPattern(next);
    state().updateSession([&](MelodySession& s) { s.selectedTrack = next.tracks[0].id; });
    settle();
    EXPECT_TRUE(centred(96)) << roll->scrollArea()->verticalScrollBar()->value();
}

TEST_F(PianoRollTest, BarPicturesAreKeptWhileTheirInputsStay) {
    give({note("a", 60, 4, 2)}, {note("g", 40, 20, 2)}, 100);  // 10 points a step: 76.8 steps in view
    // Grabbing the widget draws it at once, without waiting for a paint event.
    const auto paint = [&] { (void)roll->grid()->grab(); };
    paint();
    const auto g = roll->rollGeometry();
    // The view ends at step 76.8, and 76.8 / 16 = 4.8, so bars 0 to 4 are at least partly visible.
    ASSERT_EQ(g.lastBar - g.firstBar + 1, 5);
    const std::int64_t first = roll->barPicturesDrawn();
    // Not exactly 5, as showing the window may have drawn some already; the checks below count
    // from this number.
    EXPECT_GE(first, 5);
    // Sideways by a step: the same bars stay in view, none is drawn again.
    roll->setScroll(1);
    paint();
    EXPECT_EQ(roll->barPicturesDrawn(), first);
    // A bar coming into view is drawn alone.
    roll->setScroll(8);
    paint();
    EXPECT_EQ(roll->barPicturesDrawn(), first + 1);
    // A change of the selection draws every bar in view.
    state().setSelectedNotes({"a"});
    settle();
    paint();
    EXPECT_EQ(roll->barPicturesDrawn(), first + 1 + 6);
    // The wheel scrolls in steps, within range.
    roll->setScroll(-5);
    EXPECT_DOUBLE_EQ(roll->scroll(), 0);
    roll->setScroll(1e9);
    EXPECT_NEAR(roll->scroll(), 1600 - 76.8, 1e-9);
}

TEST_F(PianoRollTest, SidewaysWheelScrollsTheBarsAndVerticalThePitches) {
    give({}, {}, 100);  // 10 points a step
    QWidget* grid = roll->grid();
    // Sent to the grid; a vertical one reaches the scroll area's viewport
    // (a synthesized wheel event is not passed up to the parents).
    const auto wheel = [&](QPoint pixels, Qt::KeyboardModifiers modifiers = {}, QWidget* to = nullptr) {
        QWidget* target = to ? to : grid;
        const QPoint at = grid->mapTo(target, QPoint(100, 700));
        QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), pixels, pixels, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        settle();
    };
    const int pitches = roll->scrollArea()->verticalScrollBar()->value();
    // A negative delta scrolls forward: 40 points at 10 a step are 4 steps. Shift turns the
    // vertical 30 below into 3 more, and 200 back would give 7 - 20 = -13, which stops at 0.
    wheel({-40, 0});
    EXPECT_DOUBLE_EQ(roll->scroll(), 4);
    wheel({0, -30}, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(roll->scroll(), 7);
    wheel({200, 0});
    EXPECT_DOUBLE_EQ(roll->scroll(), 0);
    EXPECT_EQ(roll->scrollArea()->verticalScrollBar()->value(), pitches);
    // A mostly vertical movement stays with the pitches.
    wheel({0, -120}, {}, roll->scrollArea()->viewport());
    EXPECT_DOUBLE_EQ(roll->scroll(), 0);
    EXPECT_NE(roll->scrollArea()->verticalScrollBar()->value(), pitches);
}

TEST_F(PianoRollTest, ThePlayheadStandsPagesAndGoesWithTheSequencer) {
    give({note("a", 60, 4, 2)}, {}, 100);  // 10 points a step, 76.8 steps in view
    auto& playback = environment->playbackStore;
    playback.setTransport(SequencerTransport::playing(0, 20));
    settle();
    EXPECT_EQ(roll->shown().playheadX, 200);
    EXPECT_DOUBLE_EQ(roll->scroll(), 0);
    // Past the view: the bar of the step comes to the left edge.
    playback.setTransport(SequencerTransport::playing(0, 90));
    settle();
    EXPECT_DOUBLE_EQ(roll->scroll(), 80);
    EXPECT_EQ(roll->shown().playheadX, 100);
    // Playing without a known step shows no line.
    playback.setTransport(SequencerTransport::playing(0, std::nullopt));
    settle();
    EXPECT_EQ(roll->shown().playheadX, std::nullopt);
    // Step 1599 is in the last bar, which starts at 1584, but the largest scroll is 1523.2.
    playback.setTransport(SequencerTransport::playing(0, 1599));
    settle();
    EXPECT_NEAR(roll->scroll(), 1600 - 76.8, 1e-9);  // no further than the largest scroll
    // Stopped: the line goes, the scroll stays.
    playback.setTransport(SequencerTransport::stopped());
    settle();
    EXPECT_EQ(roll->shown().playheadX, std::nullopt);
    EXPECT_NEAR(roll->scroll(), 1600 - 76.8, 1e-9);
}

TEST_F(PianoRollTest, TheContainerNamesTheCountAndAddsANote) {
    give({});
    QAccessibleInterface* container = accessible();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->text(QAccessible::Name).toStdString(), "Piano roll, no notes yet");
    EXPECT_EQ(container->childCount(), 0);
    QAccessibleActionInterface* actions = container->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList{QStringLiteral("Add Note")});
    // Screen readers can add a note without a pointer; it starts at step 0 and takes the new
    // roll's last length of 2.
    actions->doAction(QStringLiteral("Add Note"));
    settle();
    EXPECT_EQ(cells(), (std::vector<Cell>{{60, 0, 2}}));
    EXPECT_EQ(container->text(QAccessible::Name).toStdString(), "Piano roll, 1 note");
    give({note("a", 60, 0, 1), note("b", 62, 1, 1), note("c", 64, 2, 1)});
    // The interface fetched at the start is asked again, so its name must follow the pattern and
    // not be fixed at creation.
    EXPECT_EQ(container->text(QAccessible::Name).toStdString(), "Piano roll, 3 notes");
    EXPECT_EQ(roll->shown().accessibility, "Piano roll, 3 notes");
}

TEST_F(PianoRollTest, OneElementPerNoteInReadingOrder) {
    // Given out of order on purpose. By start and then pitch the children are low, high, short,
    // late, d and far, so d is child 4 and far child 5. Eight bars are 128 steps, which leaves
    // room to scroll to 40 below.
    give({note("late", 40, 8, 1), note("high", 70, 2, 1), note("low", 50, 2, 1), note("d", 62, 17, 2),
          note("short", 30, 3, 0.05), note("far", 60, 100, 2)},
         {}, 8);  // 10 points a step: the note at 60 lies past the view
    QAccessibleInterface* container = accessible();
    ASSERT_EQ(container->childCount(), 6);
    std::vector<std::string> names;
    for (int i = 0; i < container->childCount(); ++i) names.push_back(container->child(i)->text(QAccessible::Name).toStdString());
    EXPECT_EQ(names[0].substr(0, 3), "D3,");  // 50 before 70 on the same step
    EXPECT_EQ(names[1].substr(0, 3), "A#4");
    // Bars and steps are spoken from 1: step 17 is one step into the second bar.
    EXPECT_EQ(names[4], "D4, bar 2, step 2, 2 steps long");
    QAccessibleInterface* element = container->child(4);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(container->indexOfChild(element), 4);
    EXPECT_EQ(element->parent(), container);

    // Places: from the geometry, outside the visible grid when scrolled out, at least 1 point wide.
    const QRect grid(roll->grid()->mapToGlobal(QPoint(0, 0)), roll->grid()->size());
    const QRect d = element->rect();
    // 17 steps at 10 points are 170, and 65 rows lie above pitch 62.
    EXPECT_EQ(d.topLeft(), grid.topLeft() + QPoint(170, 12 * (127 - 62)));
    EXPECT_EQ(d.size(), QSize(20, 12));
    EXPECT_EQ(container->child(2)->rect().width(), 1);  // 0.05 step at 10 points
    const QRect far = container->child(5)->rect();
    // Step 100 is at x = 1000, beyond the 768 visible points. The note still has its element,
    // placed outside the grid.
    EXPECT_GE(far.left(), grid.left() + roll->grid()->width());
    roll->setScroll(40);
    EXPECT_EQ(container->child(4)->rect().left(), grid.left() + 170 - 400);

    // Selected state, press, increase and removal.
    state().setSelectedNotes({"d", "low", "high"});
    settle();
    EXPECT_TRUE(element->state().selected);
    EXPECT_EQ(element->actionInterface()->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::increaseAction(),
                           QAccessibleActionInterface::decreaseAction(), QStringLiteral("Remove Note")}));
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    settle();
    EXPECT_EQ(state().selectedNotes(), (std::set<std::string>{"d"}));
    const auto pitchOf = [&](const std::string& id) {
        for (const MelodyNote& n : track().notes)
            if (n.id == id) return n.pitch;
        // Stands for a note that is gone. The type is spelled out so both returns of the lambda
        // agree.
        return std::int64_t{-1};
    };
    EXPECT_EQ(pitchOf("d"), 63);
    EXPECT_EQ(pitchOf("low"), 50);
    EXPECT_EQ(pitchOf("high"), 70);
    // Cleared so that only the sound of the press action is counted.
    drums->auditions.clear();
    container->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(state().selectedNotes(), (std::set<std::string>{"low"}));
    EXPECT_EQ(auditioned(), (std::vector<std::int64_t>{50}));
    container->child(0)->actionInterface()->doAction(QStringLiteral("Remove Note"));
    settle();
    EXPECT_EQ(pitchOf("low"), -1);
    EXPECT_EQ(container->childCount(), 5);
}

TEST_F(PianoRollTest, TheKeyboardPlaysEachNewKeyOnce) {
    give({});
    QWidget* keys = roll->keyboard();
    const auto y = [](std::int64_t pitch) { return static_cast<int>(12 * (127 - pitch) + 6); };
    // The key sounds on the press already, so the first move, still on 60, must add nothing, and
    // neither may the second move on 61.
    QTest::mousePress(keys, Qt::LeftButton, Qt::NoModifier, QPoint(20, y(60)));
    EXPECT_EQ(roll->pressedKey(), 60);
    for (const std::int64_t pitch : {60, 61, 61, 62}) {
        QMouseEvent event(QEvent::MouseMove, QPointF(20, y(pitch)), keys->mapToGlobal(QPointF(20, y(pitch))),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(keys, &event);
    }
    QTest::mouseRelease(keys, Qt::LeftButton, Qt::NoModifier, QPoint(20, y(62)));
    EXPECT_EQ(auditioned(), (std::vector<std::int64_t>{60, 61, 62}));
    EXPECT_EQ(roll->pressedKey(), std::nullopt);
    // Playing keys leaves the pattern as it is, so there is nothing to undo.
    EXPECT_TRUE(undoNames().empty());
}

}  // namespace
}  // namespace velk
