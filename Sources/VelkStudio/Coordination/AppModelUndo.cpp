#include "VelkStudio/Coordination/AppModel.hpp"

#include "VelkStudio/Composition/AppServices.hpp"

namespace velk {

void AppModel::record(UndoStep step) {
    undoList_.modify([&](UndoList<UndoStep>& list) { list.record(std::move(step)); });
}

void AppModel::closeSequencerGesture() {
    if (!services_->sequencerGestureOpen) return;
    services_->sequencerGestureOpen = false;
    notePlaceholder("finishSequencerEdit");
    if (sequencerEditFinisher) sequencerEditFinisher();
}

void AppModel::undoLastEdit() {
    closeSequencerGesture();
    const auto step = undoList_.modify([](UndoList<UndoStep>& list) { return list.takeUndo(); });
    // The step stays on the redo list whatever its action does; a failing
    // action shows its own sentence.
    if (step && step->undo) step->undo();
}

void AppModel::redoLastEdit() {
    closeSequencerGesture();
    const auto step = undoList_.modify([](UndoList<UndoStep>& list) { return list.takeRedo(); });
    if (step && step->redo) step->redo();
}

}  // namespace velk
