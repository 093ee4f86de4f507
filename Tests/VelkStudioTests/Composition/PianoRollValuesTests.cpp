// The piano roll's values without a display: the geometry and the bars
// built, the wheel, the reveal target, the playhead's place and paging, one
// bar's shapes, the key table, and the grid gesture on a recording host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkStudio/Composition/Music/PianoRollBarDrawing.hpp"
#include "VelkStudio/Composition/Music/PianoRollGeometry.hpp"
#include "VelkStudio/Composition/Music/PianoRollGesture.hpp"
#include "VelkStudio/Composition/Music/PianoRollKeys.hpp"

namespace velk {
namespace {

MelodyNote rollNote(std::string id, std::int64_t pitch, double start, double length, float velocity = 1) {
    return MelodyNote{std::move(id), pitch, start, length, velocity};
}

MelodyTrack rollTrack(std::string id, std::vector<MelodyNote> notes, std::int64_t root = 60) {
    MelodyTrack track;
    track.id = std::move(id);
    track.rootNote = root;
    track.notes = std::move(notes);
    return track;
}

TEST(PianoRollGeometryTest, StepWidthScrollAndBarsFollowTheWidth) {
    struct Case {
        double offered;
        std::int64_t bars;
        double scroll;
        double stepWidth, maxScroll, left;
        std::int64_t first, last;
    };
    const Case cases[] = {
        {1000, 1, 0, 59.625, 0, 0, 0, 0},        // stretched over the width
        {1000, 1, 30, 59.625, 0, 0, 0, 0},       // nothing to scroll
        {1000, 100, 0, 10, 1504.6, 0, 0, 5},     // 95.4 steps in view
        {1000, 100, 640, 10, 1504.6, 640, 40, 45},
        {1000, 100, 5000, 10, 1504.6, 1504.6, 94, 99},  // clamped, the last bar at most
        {1000, 100, -3, 10, 1504.6, 0, 0, 5},
        {30, 4, 0, 10, 64, 0, 0, 0},             // narrower than the keyboard: no grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offered << " " << c.bars << " " << c.scroll);
        const auto g = PianoRollGeometry::make(c.offered, c.bars, c.scroll);
        EXPECT_DOUBLE_EQ(g.stepWidth, c.stepWidth);
        EXPECT_NEAR(g.maxScroll, c.maxScroll, 1e-9);
        EXPECT_NEAR(g.left, c.left, 1e-9);
        EXPECT_EQ(g.firstBar, c.first);
        EXPECT_EQ(g.lastBar, c.last);
    }
    const auto g = PianoRollGeometry::make(1000, 100, 10);
    EXPECT_DOUBLE_EQ(g.grid().rowHeight, 12);
    EXPECT_DOUBLE_EQ(g.shift(), 100);  // step 10 of bar 0 at the edge
    EXPECT_DOUBLE_EQ(g.contentX(5, 10), 105);
    // A negative delta brings later bars in; the result stays in range.
    EXPECT_DOUBLE_EQ(g.wheeled(-40), 14);
    EXPECT_DOUBLE_EQ(g.wheeled(400), 0);
    EXPECT_NEAR(g.wheeled(-1e9), 1504.6, 1e-9);
}

TEST(PianoRollGeometryTest, TheRevealTargetIsTheNotesMiddleOrTheRoot) {
    EXPECT_EQ(pianoRollRevealPitch(nullptr), std::nullopt);
    const MelodyTrack empty = rollTrack("t", {}, 57);
    EXPECT_EQ(pianoRollRevealPitch(&empty), 57);
    const MelodyTrack spread = rollTrack("t", {rollNote("a", 72, 0, 1), rollNote("b", 48, 4, 1), rollNote("c", 50, 2, 1)});
    EXPECT_EQ(pianoRollRevealPitch(&spread), 60);
    const MelodyTrack odd = rollTrack("t", {rollNote("a", 61, 0, 1), rollNote("b", 64, 4, 1)});
    EXPECT_EQ(pianoRollRevealPitch(&odd), 62);  // rounded down
}

TEST(PianoRollPlayheadTest, TheLineStandsInViewAndPagesWhenItLeaves) {
    struct Case {
        std::optional<std::int64_t> step;
        double stepWidth, left, width, maxScroll;
        std::optional<double> x;       // before any jump
        std::optional<double> follow;  // the scroll asked for
        std::optional<double> after;   // the line once the jump is made
    };
    const Case cases[] = {
        {20, 20, 0, 400, 100, std::nullopt, 16, 80},          // past the view: to bar 1
        {20, 20, 0, 400, 10, std::nullopt, 10, 200},          // no further than the largest scroll
        {15, 20, 0, 280, 100, std::nullopt, 0, std::nullopt},  // beyond a view narrower than a bar
        {16, 16, 16, 400, 100, 0, std::nullopt, 0},            // at the edge: drawn, no jump
        {25, 16, 0, 400, 100, std::nullopt, 16, 144},          // x equal to the width pages
        {3, 20, 16, 400, 100, std::nullopt, 0, 60},            // before the view: back to its bar
        {20, 20, 0, 400, 0, std::nullopt, std::nullopt, std::nullopt},  // nothing to scroll
        {std::nullopt, 20, 0, 400, 100, std::nullopt, std::nullopt, std::nullopt},  // stopped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step.value_or(-1) << " " << c.stepWidth << " " << c.left);
        EXPECT_EQ(PianoRollPlayhead::x(c.step, c.stepWidth, c.left, c.width), c.x);
        const auto to = PianoRollPlayhead::follow(c.step, c.stepWidth, c.left, c.width, c.maxScroll);
        EXPECT_EQ(to, c.follow);
        EXPECT_EQ(PianoRollPlayhead::x(c.step, c.stepWidth, to.value_or(c.left), c.width), c.after);
    }
}

using Shape = PianoRollBarDrawing::Shape;
using PianoRollBarDrawing::Kind;
using PianoRollBarDrawing::Paint;

std::vector<Shape> notesOf(const std::vector<Shape>& shapes) {
    std::vector<Shape> out;
    std::copy_if(shapes.begin(), shapes.end(), std::back_inserter(out),
                 [](const Shape& s) { return s.kind != Kind::fill; });
    return out;
}

TEST(PianoRollBarDrawingTest, RowsAndLinesAloneWithoutTracks) {
    const MelodyPattern empty;
    const auto shapes = PianoRollBarDrawing::shapes({0, false, {10, 12}, &empty, "t", nullptr});
    EXPECT_TRUE(notesOf(shapes).empty());
    // 53 black-key rows, 11 octave lines (every C), 16 step lines.
    EXPECT_EQ(shapes.size(), 53u + 11u + 16u);
    const auto closing = PianoRollBarDrawing::shapes({0, true, {10, 12}, &empty, "t", nullptr});
    ASSERT_EQ(closing.size(), shapes.size() + 1);
    EXPECT_EQ(closing.back(), (Shape{Kind::fill, 160, 0, 0.5, 1536, Paint::secondary, 0, 0.55}));
    // The bar, beat and step lines.
    const auto line = [&](std::size_t j) { return shapes[53 + 11 + j]; };
    EXPECT_EQ(line(0), (Shape{Kind::fill, 0, 0, 0.5, 1536, Paint::secondary, 0, 0.55}));
    EXPECT_DOUBLE_EQ(line(4).opacity, 0.30);
    EXPECT_DOUBLE_EQ(line(5).opacity, 0.12);
    EXPECT_DOUBLE_EQ(line(5).x, 50);
    // The C4 row's line along its bottom edge, the C#4 row's shade.
    const auto c4 = std::find_if(shapes.begin(), shapes.end(), [](const Shape& s) { return s.y == 12 * 67 + 11.5; });
    ASSERT_NE(c4, shapes.end());
    EXPECT_EQ(*c4, (Shape{Kind::fill, 0, 12 * 67 + 11.5, 160, 0.5, Paint::secondary, 0, 0.5}));
    const auto cSharp = std::find_if(shapes.begin(), shapes.end(), [](const Shape& s) { return s.y == 12 * 66; });
    ASSERT_NE(cSharp, shapes.end());
    EXPECT_EQ(*cSharp, (Shape{Kind::fill, 0, 12 * 66, 160, 12, Paint::black, 0, 0.14}));
}

TEST(PianoRollBarDrawingTest, NotesAcrossBarsGhostsVelocityAndSelection) {
    MelodyPattern pattern({rollTrack("a", {rollNote("g", 50, 0, 1)}),
                           rollTrack("b", {rollNote("long", 60, 14, 4, 0.5f), rollNote("tiny", 62, 20, 0.1f, 0)}),
                           rollTrack("c", {rollNote("h", 40, 17, 2), rollNote("far", 40, 40, 2)})},
                          4);
    const std::set<std::string> selected{"long"};
    const auto bar = [&](std::int64_t index, double sw) {
        return notesOf(PianoRollBarDrawing::shapes({index, false, {sw, 12}, &pattern, "b", &selected}));
    };
    const double y60 = 12 * 67;
    // Bar 0: the ghost of track a (entry 0) under the note, which starts at 14 steps.
    EXPECT_EQ(bar(0, 20), (std::vector<Shape>{
                              {Kind::roundedFill, 0, 12 * 77 + 0.5, 19.5, 11, Paint::track, 0, 0.28},
                              {Kind::roundedFill, 14 * 20, y60 + 0.5, 79.5, 11, Paint::track, 1, 0.5 * 0.65 + 0.35},
                              {Kind::roundedOutline, 14 * 20, y60, 80, 12, Paint::primary, 0, 1},
                          }));
    // Bar 1: the same note from -2 steps, the ghost of track c (entry 2),
    // and a note of 0.1 step still 2 points wide at velocity 0.
    EXPECT_EQ(bar(1, 10), (std::vector<Shape>{
                              {Kind::roundedFill, 10, 12 * 87 + 0.5, 19.5, 11, Paint::track, 2, 0.28},
                              {Kind::roundedFill, -20, y60 + 0.5, 39.5, 11, Paint::track, 1, 0.5 * 0.65 + 0.35},
                              {Kind::roundedOutline, -20, y60, 40, 12, Paint::primary, 0, 1},
                              {Kind::roundedFill, 40, 12 * 65 + 0.5, 2, 11, Paint::track, 1, 0.35},
                          }));
    // A track id no track has shows the first track in colour.
    const auto unknown = notesOf(PianoRollBarDrawing::shapes({0, false, {20, 12}, &pattern, "zz", nullptr}));
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[0].colour, 1);  // track b's ghost
    EXPECT_DOUBLE_EQ(unknown[0].opacity, 0.28);
    EXPECT_EQ(unknown[1].colour, 0);
    EXPECT_DOUBLE_EQ(unknown[1].opacity, 1);
    EXPECT_EQ(PianoRollBarDrawing::trackColour(pattern, "c"), 2);
    EXPECT_EQ(PianoRollBarDrawing::trackColour(pattern, "zz"), 0);
}

TEST(PianoRollKeysTest, TheKeyTable) {
    using K = PianoRollKeys::Key;
    using A = PianoRollKeys::Action;
    using C = PianoRollKeys::Command;
    using M = PianoRollKeys::Modifiers;
    struct Case {
        K key;
        M modifiers;
        bool empty;
        std::optional<C> command;
    };
    const M none{}, shift{true, false, false, false}, command{false, true, false, false};
    const M commandShift{true, true, false, false}, option{false, false, true, false};
    const Case cases[] = {
        {K::deleteKey, none, false, C{A::deleteSelected, 0}},
        {K::forwardDelete, none, false, C{A::deleteSelected, 0}},
        {K::deleteKey, none, true, std::nullopt},
        {K::up, none, false, C{A::transpose, 1}},
        {K::down, none, false, C{A::transpose, -1}},
        {K::up, shift, false, C{A::transpose, 12}},
        {K::down, commandShift, false, C{A::transpose, -12}},
        {K::up, none, true, std::nullopt},
        {K::escape, none, false, C{A::emptySelection, 0}},
        {K::escape, none, true, std::nullopt},
        {K::a, command, true, C{A::selectAll, 0}},
        {K::a, none, false, std::nullopt},
        {K::a, commandShift, false, std::nullopt},
        {K::a, option, false, std::nullopt},
        {K::space, none, true, C{A::togglePlayback, 0}},
        {K::space, shift, false, C{A::togglePlayback, 0}},
        {K::other, command, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.key) << " empty " << c.empty);
        EXPECT_EQ(PianoRollKeys::command(c.key, c.modifiers, c.empty), c.command);
    }
}

// A gesture host over one pattern that records what the gesture asks.
class RecordingRollHost final : public PianoRollGestureHost {
public:
    const MelodyTrack* currentTrack() const override { return pattern.tracks.empty() ? nullptr : &pattern.tracks[0]; }
    std::string trackID() const override { return "t"; }
    const std::set<std::string>& selectedNotes() const override { return selected; }
    void setSelectedNotes(std::set<std::string> notes) override { selected = std::move(notes); }
    void toggleNoteSelection(const std::string& id) override {
        if (!selected.erase(id)) selected.insert(id);
    }
    bool shiftHeld() const override { return shift; }
    void takeFocus() override { calls.push_back("focus"); }
    void beginGesture(const std::string& name) override { calls.push_back("begin " + name); }
    void renameGesture(const std::string& name) override { calls.push_back("name " + name); }
    void endGesture() override { calls.push_back("end"); }
    void edit(const std::function<void(MelodyPattern&)>& change) override {
        MelodyPattern copy = pattern;
        change(copy);
        if (copy != pattern) calls.push_back("write");
        pattern = std::move(copy);
    }
    void removeNote(const std::string& id) override {
        calls.push_back("remove " + id);
        pattern.removeNote("t", id);
    }
    void audition(std::int64_t pitch) override { calls.push_back("play " + std::to_string(pitch)); }

    MelodyPattern pattern{{rollTrack("t", {rollNote("n", 60, 4, 2)})}, 1};
    std::set<std::string> selected;
    bool shift = false;
    std::vector<std::string> calls;
};

TEST(PianoRollGestureTest, WhatPressesDragsAndEndsAsk) {
    const PianoRollGrid grid{20, 12};
    const double row60 = 12 * 67 + 6;
    {
        // A click past the pattern's end adds nothing and empties the selection.
        RecordingRollHost host;
        host.selected = {"n"};
        PianoRollGesture gesture;
        gesture.change(host, grid, 0, {16 * 20 + 5, row60}, {16 * 20 + 5, row60});
        EXPECT_EQ(gesture.drag(), std::nullopt);
        gesture.change(host, grid, 0, {16 * 20 + 5, row60}, {16 * 20 + 60, row60});
        gesture.end(host);
        EXPECT_TRUE(host.selected.empty());
        EXPECT_EQ(host.calls, (std::vector<std::string>{"begin Move Note", "focus", "name Add Note", "end"}));
    }
    {
        // Points are placed with the scroll of the press, however it moves.
        RecordingRollHost host;
        PianoRollGesture gesture;
        gesture.change(host, grid, 2, {2 * 20 + 10, row60}, {2 * 20 + 10, row60});  // on the note at 4
        ASSERT_TRUE(gesture.drag());
        EXPECT_EQ(gesture.drag(), (PianoRollGesture::Drag{PianoRollGesture::Move{"n", 0.5}}));
        gesture.change(host, grid, 9, {2 * 20 + 10, row60}, {5 * 20 + 10, row60 - 12});
        EXPECT_EQ(host.pattern.tracks[0].notes[0].start, 7);
        EXPECT_EQ(host.pattern.tracks[0].notes[0].pitch, 61);
        gesture.end(host);
        EXPECT_EQ(host.calls, (std::vector<std::string>{"begin Move Note", "focus", "name Move Note", "write",
                                                        "play 61", "end"}));
        EXPECT_FALSE(gesture.active());
    }
    {
        // Without a track a press only takes the focus; the gesture still ends.
        RecordingRollHost host;
        host.pattern.tracks.clear();
        PianoRollGesture gesture;
        gesture.change(host, grid, 0, {5, 5}, {50, 50});
        gesture.end(host);
        EXPECT_EQ(host.calls, (std::vector<std::string>{"begin Move Note", "focus", "end"}));
    }
}

}  // namespace
}  // namespace velk
