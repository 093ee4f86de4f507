#pragma once

#include <functional>
#include <string>

namespace velk {

// One named change in the application's undo history, with the two actions
// that take it back and make it again. Both run on the main queue; the
// recording code lets them hold the model weakly, so a step whose model is
// gone does nothing.
struct UndoStep {
    std::string name;  // shown after "Undo " and "Redo "
    std::function<void()> undo;
    std::function<void()> redo;
};

}  // namespace velk
