#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace velk {

// Bounded undo and redo history. Entries know how to undo and redo
// themselves; the list keeps only order and capacity. Not locked: the owner
// keeps it on one thread.
template <class Entry>
class UndoList {
public:
    static constexpr std::size_t limit = 100;

    std::optional<Entry> nextUndo() const { return undoable_.empty() ? std::nullopt : std::optional(undoable_.back()); }
    std::optional<Entry> nextRedo() const { return redoable_.empty() ? std::nullopt : std::optional(redoable_.back()); }
    std::optional<Entry> undoStep() const { return nextUndo(); }
    std::optional<Entry> redoStep() const { return nextRedo(); }
    std::size_t depth() const { return undoable_.size(); }
    std::size_t redoDepth() const { return redoable_.size(); }
    const std::vector<Entry>& undoable() const { return undoable_; }
    const std::vector<Entry>& redoable() const { return redoable_; }

    // A new step: the oldest steps past the limit go, and every redo step
    // becomes unreachable.
    void record(Entry entry) {
        undoable_.push_back(std::move(entry));
        if (undoable_.size() > limit)
            undoable_.erase(undoable_.begin(), undoable_.begin() + static_cast<std::ptrdiff_t>(undoable_.size() - limit));
        redoable_.clear();
    }

    // The step to undo, now also the next to redo. The caller performs the undo.
    std::optional<Entry> takeUndo() {
        if (undoable_.empty()) return std::nullopt;
        Entry entry = std::move(undoable_.back());
        undoable_.pop_back();
        redoable_.push_back(entry);
        return entry;
    }

    std::optional<Entry> takeRedo() {
        if (redoable_.empty()) return std::nullopt;
        Entry entry = std::move(redoable_.back());
        redoable_.pop_back();
        undoable_.push_back(entry);
        return entry;
    }

private:
    std::vector<Entry> undoable_;  // oldest first
    std::vector<Entry> redoable_;
};

}  // namespace velk
