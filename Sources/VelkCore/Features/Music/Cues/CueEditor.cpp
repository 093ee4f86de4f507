/*
 * Edits cues in the store and keeps each edit as an action that holds enough to apply it in either
 * direction. The edit methods that change an existing cue read it first, write the store and then
 * record the values from before and after. undo() and redo() share step(), which moves one action
 * between the two stacks around a call to apply(). The mutex guards only the stacks and is not
 * held during store calls, so canUndo() and canRedo() do not wait for a write.
 */
#include "VelkCore/Features/Music/Cues/CueEditor.hpp"

#include <algorithm>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk {

CueEditor::CueEditor(LibraryStore& store) : store_(store) {}

bool CueEditor::canUndo() const {
    std::lock_guard guard(lock_);
    return !undoStack_.empty();
}

bool CueEditor::canRedo() const {
    std::lock_guard guard(lock_);
    return !redoStack_.empty();
}

void CueEditor::record(Action action) {
    std::lock_guard guard(lock_);
    undoStack_.push_back(std::move(action));
    // A new edit ends the redo line, because the undone actions were recorded against a state that
    // it has now changed.
    redoStack_.clear();
}

CuePoint CueEditor::add(std::int64_t sampleID, std::int64_t frame, const std::string& label) {
    CuePoint cue = store_.cues().insertCue(sampleID, std::max<std::int64_t>(frame, 0), label);
    record(Added{cue});
    return cue;
}

bool CueEditor::move(std::int64_t id, std::int64_t frame) {
    const auto cue = store_.cues().cue(id);
    if (!cue) return false;
    const std::int64_t to = std::max<std::int64_t>(frame, 0);
    // Compared after the clamp, so moving a cue from frame 0 to -5 counts as no change and leaves
    // no undo step.
    if (to == cue->positionFrames) return false;
    store_.cues().updateCue(id, to, std::nullopt);
    record(Moved{id, cue->positionFrames, to});
    return true;
}

bool CueEditor::rename(std::int64_t id, const std::string& label) {
    const auto cue = store_.cues().cue(id);
    if (!cue || cue->label == label) return false;
    store_.cues().updateCue(id, std::nullopt, label);
    record(Renamed{id, cue->label, label});
    return true;
}

bool CueEditor::remove(std::int64_t id) {
    const auto cue = store_.cues().cue(id);
    if (!cue) return false;
    store_.cues().deleteCue(id);
    // The whole cue, read before the delete, is kept: restore() needs its id, sound, frame and
    // label.
    record(Removed{*cue});
    return true;
}

std::optional<std::int64_t> CueEditor::undo() { return step(undoStack_, redoStack_, false); }

std::optional<std::int64_t> CueEditor::redo() { return step(redoStack_, undoStack_, true); }

std::optional<std::int64_t> CueEditor::step(std::vector<Action>& from, std::vector<Action>& to, bool forward) {
    Action action;
    {
        std::lock_guard guard(lock_);
        if (from.empty()) return std::nullopt;
        // Taken off under the lock before the store is touched, so two callers at once cannot
        // apply the same action.
        action = std::move(from.back());
        from.pop_back();
    }
    std::optional<std::int64_t> changed;
    try {
        changed = apply(action, forward);
    } catch (...) {
        std::lock_guard guard(lock_);
        from.push_back(std::move(action));
        throw;
    }
    std::lock_guard guard(lock_);
    to.push_back(std::move(action));
    return changed;
}

// Undo applies the inverse (forward false), redo the action itself.
std::optional<std::int64_t> CueEditor::apply(const Action& action, bool forward) {
    if (const auto* added = std::get_if<Added>(&action)) {
        if (forward) restore(added->cue);
        else store_.cues().deleteCue(added->cue.id);
        return added->cue.sampleID;
    }
    if (const auto* removed = std::get_if<Removed>(&action)) {
        if (forward) store_.cues().deleteCue(removed->cue.id);
        else restore(removed->cue);
        return removed->cue.sampleID;
    }
    if (const auto* moved = std::get_if<Moved>(&action)) {
        store_.cues().updateCue(moved->id, forward ? moved->after : moved->before, std::nullopt);
        return sampleOf(moved->id);
    }
    const auto& renamed = std::get<Renamed>(action);
    store_.cues().updateCue(renamed.id, std::nullopt, forward ? renamed.after : renamed.before);
    return sampleOf(renamed.id);
}

std::optional<std::int64_t> CueEditor::sampleOf(std::int64_t cueID) {
    const auto cue = store_.cues().cue(cueID);
    return cue ? std::optional(cue->sampleID) : std::nullopt;
}

void CueEditor::restore(const CuePoint& cue) {
    // Inserted under its old id, so that other actions on the stacks that name this id still find
    // the cue.
    store_.cues().insertCue(cue.sampleID, cue.positionFrames, cue.label, cue.id);
    store_.cues().updateCue(cue.id, cue.positionFrames, cue.label);
}

}  // namespace velk
