#pragma once

#include <functional>

#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkCore/Support/State/UndoList.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class UndoHost;

// The undo history of library and sequencer edits.
class UndoCoordinator {
public:
    explicit UndoCoordinator(UndoHost& host) : host_(host) {}
    UndoCoordinator(const UndoCoordinator&) = delete;
    UndoCoordinator& operator=(const UndoCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(UndoList<UndoStep>, undoList, setUndoList, Notify::always)

    // Each record empties the redo list and keeps the newest 100 steps; undo
    // and redo close an open sequencer edit first (a half-finished drag
    // becomes a step before it is undone) and notify even when there is
    // nothing to take.
    void record(UndoStep step);
    void undoLastEdit();
    void redoLastEdit();
private:
    UndoHost& host_;
};

VELK_AREA(UndoCoordinator);

}  // namespace velk
