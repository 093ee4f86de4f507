/*
 * Turns the pointer changes of one press, drag and release into selection changes, melody edits
 * and gesture names sent to a host. The first change opens the gesture, and the press picks a drag
 * mode from what lies under the pointer and from Shift. Once the pointer has left the click slop,
 * later changes act through that mode. The release may remove the clicked note, then closes the
 * gesture and clears its state. Notes are kept by id and looked up anew in each step, because an
 * edit can change the list that holds them.
 */
#include "VelkStudio/Composition/Music/PianoRollGesture.hpp"

#include <cmath>
#include <utility>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"

namespace velk {

namespace {

const MelodyNote* rollNoteWithID(const MelodyTrack* track, std::string_view id) {
    if (!track) return nullptr;
    for (const MelodyNote& note : track->notes)
        if (note.id == id) return &note;
    return nullptr;
}

}  // namespace

void PianoRollGesture::change(PianoRollGestureHost& host, const PianoRollGrid& grid, double left, Point start,
                              Point now) {
    // A press may leave no drag behind, so began_ is what keeps later changes from pressing again.
    if (!drag_ && !began_) {
        began_ = true;
        didMove_ = false;
        // The scroll is held from the press on, so scrolling during the drag does not shift its
        // points. With a step width of 20 and a scroll of 4, x 30 becomes 110.
        gestureScroll_ = left;
        host.beginGesture("Move Note");
        press(host, grid, {start.x + grid.stepWidth * gestureScroll_, start.y});
    }
    // Once set, this stays set until the next press: dragging out and back to the start is still
    // no click. Exactly 3 points away is not yet a move.
    if (std::abs(now.x - start.x) > clickSlop || std::abs(now.y - start.y) > clickSlop) didMove_ = true;
    if (didMove_) step(host, grid, {now.x + grid.stepWidth * gestureScroll_, now.y});
}

void PianoRollGesture::end(PianoRollGestureHost& host) {
    // Only a press without Shift on an existing note sets clickedNote_, so a note just added
    // survives its own click. The removal must come before endGesture to belong to the gesture.
    if (!didMove_ && clickedNote_) {
        host.renameGesture("Remove Note");
        host.removeNote(*clickedNote_);
    }
    host.endGesture();
    drag_.reset();
    began_ = false;
    clickedNote_.reset();
    box_.reset();
}

void PianoRollGesture::press(PianoRollGestureHost& host, const PianoRollGrid& grid, Point at) {
    host.takeFocus();
    clickedNote_.reset();
    const MelodyTrack* track = host.currentTrack();
    if (!track) return;
    const bool shift = host.shiftHeld();
    const auto hit = grid.hit(at.x, at.y, track->notes, endGrip);
    if (!hit && !shift) {
        host.renameGesture("Add Note");
        const std::string trackID = host.trackID();
        const std::int64_t pitch = grid.pitch(at.y);
        // Rounds down to the step under the pointer: 5.8 starts the note at 5.
        const double start = std::floor(grid.step(at.x));
        std::optional<MelodyNote> added;
        host.edit([&](MelodyPattern& pattern) {
            added = pattern.addNote(trackID, pitch, start, lastLength_, newVelocity);
        });
        host.setSelectedNotes(added ? std::set<std::string>{added->id} : std::set<std::string>{});
        // The new note is stretched at once, so dragging on from the press sets its length.
        if (added) drag_ = Stretch{added->id};
        return;
    }
    if (!hit) {
        // The selection at the press is kept as the base to which the box adds.
        pickedBefore_ = host.selectedNotes();
        drag_ = Pick{};
        box_ = Box{at, at};
        return;
    }
    // No drag and no clicked note are set here, so moving does nothing and the release removes
    // nothing.
    if (shift) {
        host.toggleNoteSelection(hit->id);
        return;
    }
    // A note that is already selected keeps the whole selection, so that the group can be dragged
    // together.
    if (!host.selectedNotes().contains(hit->id)) host.setSelectedNotes({hit->id});
    clickedNote_ = hit->id;
    // The selection may have changed the track's owner: read it again.
    const MelodyNote* note = rollNoteWithID(host.currentTrack(), hit->id);
    if (!note) return;
    if (hit->zone == PianoRollGrid::Zone::end) {
        drag_ = Stretch{note->id};
        host.renameGesture("Change Note Length");
    } else {
        // A note at 4 grabbed at 5.5 stores 1.5, so it does not jump its start to the pointer.
        drag_ = Move{note->id, grid.step(at.x) - note->start};
        host.renameGesture(host.selectedNotes().size() < 2 ? "Move Note" : "Move Notes");
    }
    heldPitch_ = note->pitch;
}

void PianoRollGesture::step(PianoRollGestureHost& host, const PianoRollGrid& grid, Point at) {
    if (!drag_) return;
    if (std::holds_alternative<Pick>(*drag_)) {
        if (!box_) return;
        const MelodyTrack* track = host.currentTrack();
        if (!track) return;
        box_->to = at;
        // Starts from the earlier selection each time, so notes the box has left again drop out.
        std::set<std::string> picked = pickedBefore_;
        for (std::string& id : grid.notes(box_->from.x, box_->from.y, at.x, at.y, track->notes))
            picked.insert(std::move(id));
        host.setSelectedNotes(std::move(picked));
        return;
    }
    if (const auto* stretch = std::get_if<Stretch>(&*drag_)) {
        const MelodyNote* note = rollNoteWithID(host.currentTrack(), stretch->note);
        if (!note) return;
        const double length = PianoRollGrid::snappedLength(grid.step(at.x) - note->start);
        // Kept after the gesture as the length of the next added note.
        lastLength_ = length;
        const std::string trackID = host.trackID();
        const std::string id = stretch->note;
        host.edit([&](MelodyPattern& pattern) { pattern.resizeNote(trackID, id, length); });
        return;
    }
    moveStep(host, grid, std::get<Move>(*drag_), at);
}

void PianoRollGesture::moveStep(PianoRollGestureHost& host, const PianoRollGrid& grid, const Move& move, Point at) {
    const std::int64_t pitch = grid.pitch(at.y);
    const double start = std::max(PianoRollGrid::snapped(grid.step(at.x) - move.grabOffset), 0.0);
    const std::string trackID = host.trackID();
    const std::string id = move.note;
    const auto& selected = host.selectedNotes();
    const MelodyNote* note = rollNoteWithID(host.currentTrack(), id);
    if (selected.size() >= 2 && selected.contains(id) && note) {
        const MelodyNoteIDs ids(selected.begin(), selected.end());
        const std::int64_t pitchDelta = pitch - note->pitch;
        // Measured from where the note is now, since earlier steps have already moved it: from 4
        // to a target of 6 is 2, applied to the whole selection.
        const double stepDelta = start - note->start;
        host.edit([&](MelodyPattern& pattern) { pattern.moveNotes(trackID, ids, pitchDelta, stepDelta); });
    } else {
        host.edit([&](MelodyPattern& pattern) { pattern.moveNote(trackID, id, pitch, start); });
    }
    // Read after the edit, so the pitch heard is the one the note really has. Moving sideways
    // stays silent.
    const MelodyNote* after = rollNoteWithID(host.currentTrack(), id);
    if (after && after->pitch != heldPitch_) {
        heldPitch_ = after->pitch;
        host.audition(after->pitch);
    }
}

}  // namespace velk
