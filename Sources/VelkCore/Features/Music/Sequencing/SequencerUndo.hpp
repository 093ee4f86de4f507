#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VelkCore/Features/Music/Sequencing/SequencerState.hpp"

namespace velk {

// One named undoable change. Undo and redo carry only the parts the edit
// changed, so a later tempo change or melody edit survives undoing a drum edit.
struct SequencerEdit {
    std::string name;
    SequencerState before;
    SequencerState after;

    // None for an edit that changes nothing.
    static std::optional<SequencerEdit> make(std::string name, SequencerState before, SequencerState after);

    SequencerState undone(const SequencerState& from) const { return carried(from, before); }
    SequencerState redone(const SequencerState& from) const { return carried(from, after); }

    bool operator==(const SequencerEdit&) const = default;

private:
    SequencerState carried(const SequencerState& from, const SequencerState& target) const;
};

// Groups the small changes of one gesture, nested actions included, into one
// edit: the outermost begin names it and takes the snapshot, the outermost
// end makes it.
class SequencerEditRecorder {
public:
    bool isOpen() const { return depth_ > 0; }
    std::int64_t depth() const { return depth_; }

    void begin(std::string name, SequencerState at);
    // Only while an edit is open.
    void rename(std::string name);
    // The edit when the outermost level closes and something changed.
    std::optional<SequencerEdit> end(SequencerState at);

    bool operator==(const SequencerEditRecorder&) const = default;

private:
    std::string name_;
    std::optional<SequencerState> before_;
    std::int64_t depth_ = 0;
};

}  // namespace velk
