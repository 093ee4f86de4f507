#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velk {

class AppModel;
class MenuFacts;
class SelectionState;

// The samples the menus act on, as far as they look at them.
struct SelectionMenuFacts {
    // A record of the action targets.
    struct Target {
        bool favorite = false, hidden = false;
        bool cuesInOwnFile = false;  // a WAV file outside a connected drive
        bool fieldRecording = false;
        double duration = 0;
        bool hasStoredTrim = false;
        std::optional<double> noiseReduction;  // of the clamped stored trim
    };
    std::vector<std::int64_t> targets;
    std::optional<std::int64_t> focusedID;
    std::optional<Target> focusedRecord;
    std::vector<Target> targetRecords;  // known records of `targets`, in order
};

// The selection facts for a selection held outside the model: focus, action
// targets and what the menus need of their records.
void describeSelection(MenuFacts& facts, AppModel& model, const SelectionState& selection);

}  // namespace velk
