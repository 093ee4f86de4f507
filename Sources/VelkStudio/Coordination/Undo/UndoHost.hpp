#pragma once

#include <string>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

// What the undo history needs of the rest of the application model.
class UndoHost : public ModelHost {
public:
    // Closes one open sequencer edit level, recording the step it makes,
    // and forgets an open drag, whose end then does nothing.
    virtual void finishSequencerEdit() = 0;
    // Notes a call in the log of calls between areas (`placeholderCalls()`).
    virtual void notePlaceholder(std::string call) = 0;
};

}  // namespace velk
