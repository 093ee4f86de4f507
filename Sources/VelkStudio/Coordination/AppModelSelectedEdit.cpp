// The focused sample's record, trim and sound edit, and giving it a new edit.

#include <optional>

#include "VelkCore/Features/Library/Library/Table/SampleTable.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

// Null when no sample is focused, and also when the focused id has no record in the table.
const SampleRecord* AppModel::selectedRecord() const {
    const auto id = selectionState_->selectedID();
    return id ? libraryData_->sampleByID()[*id] : nullptr;
}

// Answers only for a trim that changes what is heard: on a 4 second file, 0 to 4 with no fade out
// gives nothing, while the same range with a fade out of 0.1 is returned. The clamp comes first,
// so a stored end past the file counts as the file's end.
std::optional<SampleTrim> AppModel::selectedTrim() const {
    const auto id = selectionState_->selectedID();
    const SampleRecord* record = id ? libraryData_->sampleByID()[*id] : nullptr;
    if (!record) return std::nullopt;
    const auto stored = editorState_->trim(*id);
    const auto trim = stored ? stored->clamped(record->duration) : std::nullopt;
    if (!trim || (trim->coversWholeFile(record->duration) && trim->fadeOut <= 0)) return std::nullopt;
    return trim;
}

// Unlike selectedTrim, this reads the edit of a trim that covers the whole file too, so a sound
// edit on an uncut sample is still found.
SampleEdit AppModel::selectedEdit() const {
    const auto id = selectionState_->selectedID();
    const SampleRecord* record = id ? libraryData_->sampleByID()[*id] : nullptr;
    if (!record) return {};
    const auto stored = editorState_->trim(*id);
    const auto trim = stored ? stored->clamped(record->duration) : std::nullopt;
    return trim ? trim->edit : SampleEdit{};
}

void AppModel::setEdit(const SampleEdit& edit, bool audition) {
    const auto id = selectionState_->selectedID();
    const SampleRecord* found = id ? libraryData_->sampleByID()[*id] : nullptr;
    // Written as a negation so that a NaN duration is turned away along with zero and negative
    // ones.
    if (!found || !(found->duration > 0)) return;
    const SampleRecord record = *found;
    const auto kept = selectedTrim();
    if (edit == selectedEdit()) return;
    // An existing cut keeps its start, end and fade out, and only the sound changes. Without one,
    // a 4 second file gets 0 to 4 with no fade.
    const SampleTrim trim = kept ? SampleTrim(kept->start, kept->end, kept->fadeOut, edit.clamped())
                                 : SampleTrim(0, record.duration, 0, edit.clamped());
    trims_->setTrim(trim, record.id, "Edit Sound");
    if (audition) playing_->playSample(record, 0, false, true, 0);
}

}  // namespace velk
