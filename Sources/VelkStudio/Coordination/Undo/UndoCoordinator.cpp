#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

#include <utility>

#include "VelkStudio/Coordination/Undo/UndoHost.hpp"

namespace velk {

void UndoCoordinator::record(UndoStep step) {
    undoList_.modify([&](UndoList<UndoStep>& list) { list.record(std::move(step)); });
}

void UndoCoordinator::undoLastEdit() {
    host_.finishSequencerEdit();
    const auto step = undoList_.modify([](UndoList<UndoStep>& list) { return list.takeUndo(); });
    // The step stays on the redo list whatever its action does; a failing
    // action shows its own sentence.
    if (step && step->undo) step->undo();
}

void UndoCoordinator::redoLastEdit() {
    host_.finishSequencerEdit();
    const auto step = undoList_.modify([](UndoList<UndoStep>& list) { return list.takeRedo(); });
    if (step && step->redo) step->redo();
}

}  // namespace velk
