#pragma once

#include <memory>
#include <string>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;

// What the undo history needs of the rest of the application model.
class UndoHost : public ModelHost {
public:
    // Whether a drum or melody gesture was open; it is closed by the asking.
    virtual bool takeOpenSequencerGesture() = 0;
    // Notes the call of a concern not built yet, in `placeholderCalls()`.
    virtual void notePlaceholder(std::string call) = 0;
};

// The application model's side (UndoLink.cpp).
std::unique_ptr<UndoHost> makeUndoHost(AppModel& model);

}  // namespace velk
