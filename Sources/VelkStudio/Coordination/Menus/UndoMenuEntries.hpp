#pragma once

#include <optional>
#include <string>

namespace velk {

// The newest steps of the undo list, which name the Edit menu's first items.
struct UndoMenuFacts {
    std::optional<std::string> undoName, redoName;
};

}  // namespace velk
