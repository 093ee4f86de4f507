#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "VelkCore/Features/Music/Melody/PianoRollGrid.hpp"

namespace velk {

struct MelodyPattern;
struct MelodyTrack;

// What a grid gesture asks of the rest of the application: the melody's
// state to read, and one model call per change. The roll answers it from
// the model; tests answer it from a recording double.
class PianoRollGestureHost {
public:
    virtual ~PianoRollGestureHost() = default;
    // The track the gesture's notes are found in, or none.
    virtual const MelodyTrack* currentTrack() const = 0;
    // The track the edits name.
    virtual std::string trackID() const = 0;
    virtual const std::set<std::string>& selectedNotes() const = 0;
    virtual void setSelectedNotes(std::set<std::string> notes) = 0;
    virtual void toggleNoteSelection(const std::string& id) = 0;
    // The application's Shift state at this moment, not the event's.
    virtual bool shiftHeld() const = 0;
    virtual void takeFocus() = 0;
    virtual void beginGesture(const std::string& name) = 0;
    virtual void renameGesture(const std::string& name) = 0;
    virtual void endGesture() = 0;
    // One change of the melody, written only when it differs.
    virtual void edit(const std::function<void(MelodyPattern&)>& change) = 0;
    virtual void removeNote(const std::string& id) = 0;
    virtual void audition(std::int64_t pitch) = 0;
};

// A press, drag and release over the piano roll's grid, from the press to
// the release one named sequencer gesture: a click adds or removes a note,
// a drag moves, stretches or picks. Points arrive in the grid's own
// coordinates and are placed in the pattern with the scroll of the press.
class PianoRollGesture {
public:
    static constexpr double endGrip = 6;
    static constexpr double clickSlop = 3;
    static constexpr float newVelocity = 0.8f;

    struct Move {
        std::string note;
        double grabOffset = 0;  // steps from the note's start to the pointer at the press
        bool operator==(const Move&) const = default;
    };
    struct Stretch {
        std::string note;
        bool operator==(const Stretch&) const = default;
    };
    struct Pick {
        bool operator==(const Pick&) const = default;
    };
    using Drag = std::variant<Move, Stretch, Pick>;
    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Box {
        Point from, to;
        bool operator==(const Box&) const = default;
    };

    // One change of a gesture: where it started and where the pointer is
    // now, in grid coordinates; `left` is the scroll position now.
    void change(PianoRollGestureHost& host, const PianoRollGrid& grid, double left, Point start, Point now);
    // The release: a click on a note removes it, then the gesture ends.
    void end(PianoRollGestureHost& host);

    bool active() const { return began_; }
    const std::optional<Drag>& drag() const { return drag_; }
    bool didMove() const { return didMove_; }
    // The picking box in content coordinates.
    const std::optional<Box>& box() const { return box_; }
    double lastLength() const { return lastLength_; }
    double gestureScroll() const { return gestureScroll_; }

private:
    void press(PianoRollGestureHost& host, const PianoRollGrid& grid, Point at);
    void step(PianoRollGestureHost& host, const PianoRollGrid& grid, Point at);
    void moveStep(PianoRollGestureHost& host, const PianoRollGrid& grid, const Move& move, Point at);

    std::optional<Drag> drag_;
    bool began_ = false;
    bool didMove_ = false;
    std::optional<std::string> clickedNote_;
    double lastLength_ = 2;
    double gestureScroll_ = 0;
    std::optional<Box> box_;
    std::optional<std::int64_t> heldPitch_;
    std::set<std::string> pickedBefore_;
};

}  // namespace velk
