#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

class LibraryStore;

// The program's cue actions with undo and redo. Each edit is written to the
// library first (which marks the file for the cue file sync) and recorded
// only when that worked; the stacks live as long as the open library.
class CueEditor {
public:
    explicit CueEditor(LibraryStore& store);

    bool canUndo() const;
    bool canRedo() const;

    // A negative frame is stored as 0. Throws DBError.
    CuePoint add(std::int64_t sampleID, std::int64_t frame, const std::string& label);
    // False (nothing written or recorded) when the cue does not exist or
    // would not change. Throw DBError.
    bool move(std::int64_t id, std::int64_t frame);
    bool rename(std::int64_t id, const std::string& label);
    bool remove(std::int64_t id);

    // The sound whose cues changed; nothing when the stack was empty or the
    // cue is gone. On an error (LibraryStoreError::sampleGone when a removed
    // cue's sound has left the library, DBError) the action stays where it was.
    std::optional<std::int64_t> undo();
    std::optional<std::int64_t> redo();

private:
    struct Added {
        CuePoint cue;
    };
    struct Removed {
        CuePoint cue;
    };
    struct Moved {
        std::int64_t id;
        std::int64_t before;
        std::int64_t after;
    };
    struct Renamed {
        std::int64_t id;
        std::string before;
        std::string after;
    };
    using Action = std::variant<Added, Removed, Moved, Renamed>;

    void record(Action action);
    std::optional<std::int64_t> step(std::vector<Action>& from, std::vector<Action>& to, bool forward);
    std::optional<std::int64_t> apply(const Action& action, bool forward);
    std::optional<std::int64_t> sampleOf(std::int64_t cueID);
    void restore(const CuePoint& cue);

    LibraryStore& store_;
    mutable std::mutex lock_;
    std::vector<Action> undoStack_;
    std::vector<Action> redoStack_;
};

}  // namespace velk
