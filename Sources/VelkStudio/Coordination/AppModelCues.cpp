// Cues of the focused sample with their undo steps and file-sync outcomes,
// and the focused sample's sound edit.

#include <cmath>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Music/Cues/CueCycle.hpp"
#include "VelkCore/Features/Music/Cues/CueEditor.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Composition/ProductIdentity.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySamples.hpp"

namespace velk {

namespace {

// Cue edits share one path: the cue editor makes the change, recordCueStep adds an undo step if
// something changed, and afterCueEdit reloads the cues and marks the selected sample for the file
// sync. Outcomes of that sync return through handleCueSync, which keeps failures by sample id for
// cueFileNote to explain. Samples on a USB drive are not marked, so their files are left alone.
// Sound edits take another road: setEdit packs them into a SampleTrim and hands it to setTrim.
const std::string cueFailure = "Could not save the sound edit. The file was not changed.";

}  // namespace

// Also called when an edit changed nothing; the reload then brings the shown cues back in line
// with the stored ones.
void AppModel::afterCueEdit() {
    reloadCues();
    const auto id = selectionState_->selectedID();
    if (id && !cache_->usbSampleIDs.contains(*id) && services_->cueSync) services_->cueSync->markChanged(*id);
}

// The step carries no cue data: undo and redo walk the cue editor's own history. One step must
// therefore match one change in the editor, which is why move, rename and remove record a step
// only when the editor reports a change. An extra step would make a later undo take back the wrong
// edit.
void AppModel::recordCueStep(const std::string& name) {
    // Held weakly, so a step left in the undo history does not keep the model alive.
    const auto run = [owner = weak_from_this()](bool forward) {
        const auto model = owner.lock();
        if (!model || !model->services_->cueEditor) return;
        std::optional<std::int64_t> changed;
        try {
            changed = forward ? model->services_->cueEditor->redo() : model->services_->cueEditor->undo();
        } catch (const std::exception& error) {
            model->show(error, cueFailure);
            return;
        }
        // afterCueEdit would mark the selected sample, but undo may concern another one. The id
        // the editor returns is marked instead.
        model->reloadCues();
        if (changed && !model->cache_->usbSampleIDs.contains(*changed) && model->services_->cueSync)
            model->services_->cueSync->markChanged(*changed);
    };
    record(UndoStep{name, [run] { run(false); }, [run] { run(true); }});
}

void AppModel::addCueAtMarker() {
    // A start marker wins over the playhead and is used up by the cue.
    if (const auto marker = editorState_->startMarkerFrame()) {
        addCue(*marker);
        editorState_->setStartMarkerFrame(std::nullopt);
        return;
    }
    // Without a playhead the cue goes to the start of the sample.
    const double playhead = playback().playhead(wallNow()).value_or(0);
    // A playhead that gives no frame adds no cue.
    if (const auto frame = roundedFrame(playhead, nativeRate())) addCue(*frame);
}

// Gives nothing without a selected sample, without an editor or when the write fails, and only the
// last of these is shown.
std::optional<CuePoint> AppModel::addCue(std::int64_t frame) {
    const auto id = selectionState_->selectedID();
    if (!id || !services_->cueEditor) return std::nullopt;
    std::optional<CuePoint> cue;
    try {
        cue = services_->cueEditor->add(*id, frame, "");
    } catch (const std::exception& error) {
        show(error, cueFailure);
        return std::nullopt;
    }
    editorState_->setSelectedCueID(cue->id);
    editorHelpUsed();
    recordCueStep("Add Cue");
    afterCueEdit();
    return cue;
}

void AppModel::moveCue(std::int64_t id, double toSeconds) {
    if (!services_->cueEditor) return;
    // Times before the start become 0 and part frames are cut off: at 44100 frames per second, 1.5
    // seconds gives 66150 and 0.00001 seconds gives 0.
    const double frame = std::trunc(std::max(toSeconds, 0.0) * nativeRate());
    // Past 64 bits (or not a number) no frame exists: nothing moves.
    if (!std::isfinite(frame) || frame >= 9223372036854775808.0) return;
    bool moved = false;
    try {
        // The cast relies on the range check above, since converting a double outside 64 bits is
        // undefined.
        moved = services_->cueEditor->move(id, static_cast<std::int64_t>(frame));
    } catch (const std::exception& error) {
        show(error, cueFailure);
        return;
    }
    if (moved) {
        editorHelpUsed();
        recordCueStep("Move Cue");
    }
    afterCueEdit();
}

void AppModel::renameCue(std::int64_t id, const std::optional<std::string>& label) {
    if (!services_->cueEditor) return;
    bool renamed = false;
    try {
        // A missing label is stored as an empty one.
        renamed = services_->cueEditor->rename(id, label.value_or(""));
    } catch (const std::exception& error) {
        show(error, cueFailure);
        return;
    }
    if (renamed) {
        editorHelpUsed();
        recordCueStep("Rename Cue");
    }
    afterCueEdit();
}

void AppModel::removeCue(std::int64_t id) {
    if (!services_->cueEditor) return;
    bool removed = false;
    try {
        removed = services_->cueEditor->remove(id);
    } catch (const std::exception& error) {
        show(error, cueFailure);
        return;
    }
    // Cleared even if the editor removed nothing, so the selection does not point at a cue that is
    // gone.
    if (editorState_->selectedCueID() == id) editorState_->setSelectedCueID(std::nullopt);
    if (removed) {
        editorHelpUsed();
        recordCueStep("Remove Cue");
    }
    afterCueEdit();
}

// Numbers count from 1. With three cues, 3 reads index 2, while 0 and 4 do nothing.
void AppModel::playCue(int number) {
    const auto& cues = editorState_->cues();
    if (number < 1 || number > static_cast<int>(cues.size())) return;
    const CuePoint cue = cues[static_cast<std::size_t>(number - 1)];
    playCue(cue);
}

void AppModel::playCue(const CuePoint& cue) {
    editorState_->setSelectedCueID(cue.id);
    services_->cueCycle.played(seconds(cue));
    const auto id = selectionState_->selectedID();
    const SampleRecord* found = id ? sampleByID()[*id] : nullptr;
    if (!found) return;
    // Copied, so playback does not depend on a pointer into the lookup.
    const SampleRecord record = *found;
    // Frames become seconds at the sample's own rate: 88200 frames at 44100 start playback at 2.0.
    playSample(record, static_cast<double>(cue.positionFrames) / nativeRate(), false, true, 0);
}

// An unknown id is judged with an empty extension.
CueStorage AppModel::cueStorage(std::int64_t id) const {
    const SampleRecord* record = sampleByID()[id];
    return CueStorages::make(record ? record->ext : std::string(), cache_->usbSampleIDs.contains(id));
}

// A note appears in two cases: cues that exist but can live only in the database, or a failed
// write on record for this sample. Otherwise the result is empty and nothing needs explaining.
std::optional<std::string> AppModel::cueFileNote() const {
    const auto id = selectionState_->selectedID();
    if (!id || !sampleByID()[*id]) return std::nullopt;
    std::string note;
    if (cueStorage(*id) == CueStorage::database) {
        if (editorState_->cues().empty()) return std::nullopt;
        note = cache_->usbSampleIDs.contains(*id) ? "Files on a USB drive are never changed, so these cues stay in "
                                                  : "Only WAV files can hold cues, so these stay in ";
        note += ProductIdentity::name;
        note += '.';
        return note;
    }
    const auto& issues = cueSyncIssues();
    const auto found = issues.find(*id);
    if (found == issues.end()) return std::nullopt;
    note = "Could not save cues into the file (";
    note += found->second;
    note += "). They are kept in ";
    note += ProductIdentity::name;
    note += '.';
    return note;
}

void AppModel::handleCueSync(const CueFileSync::Outcome& outcome) {
    // Works on a copy that replaces the held map as a whole. Anything but a failure erases the
    // sample's old message.
    auto issues = cueSyncIssues();
    if (outcome.kind == CueFileSync::Outcome::Kind::failed)
        issues[outcome.sampleID] = outcome.message;
    else
        issues.erase(outcome.sampleID);
    // Observers hear of every outcome, changed or not.
    cueSyncIssues_.modify([&](std::map<std::int64_t, std::string>& held) { held = std::move(issues); });
    if (outcome.kind != CueFileSync::Outcome::Kind::written || !services_->store) return;
    // Writing cues changes the file, so size and time are read from the store again; otherwise the
    // loaded record would keep the old values.
    const auto file = services_->store->samples().sampleFile(outcome.sampleID);
    if (!file) return;
    mutate(outcome.sampleID, [&](SampleRecord& record) {
        record.size = file->size;
        record.mtime = file->mtime;
    });
    apply(LibraryEdit({outcome.sampleID}, LibraryField::size | LibraryField::mtime));
}

std::optional<SampleTrim> AppModel::selectedTrim() const {
    const auto id = selectionState_->selectedID();
    const SampleRecord* record = id ? sampleByID()[*id] : nullptr;
    if (!record) return std::nullopt;
    const auto stored = editorState_->trim(*id);
    const auto trim = stored ? stored->clamped(record->duration) : std::nullopt;
    // A trim over the whole file without a fade counts as none: 0 to 2.0 on a two-second sample
    // gives an empty result, even when a sound edit is stored with it.
    if (!trim || (trim->coversWholeFile(record->duration) && trim->fadeOut <= 0)) return std::nullopt;
    return trim;
}

SampleEdit AppModel::selectedEdit() const {
    const auto id = selectionState_->selectedID();
    const SampleRecord* record = id ? sampleByID()[*id] : nullptr;
    if (!record) return {};
    // Read from the stored trim and not through selectedTrim, which drops a whole-file trim
    // together with the edit it carries.
    const auto stored = editorState_->trim(*id);
    const auto trim = stored ? stored->clamped(record->duration) : std::nullopt;
    return trim ? trim->edit : SampleEdit{};
}

void AppModel::setEdit(const SampleEdit& edit, bool audition) {
    const auto id = selectionState_->selectedID();
    const SampleRecord* found = id ? sampleByID()[*id] : nullptr;
    // Written as a negated comparison so that a duration that is not a number is refused along
    // with zero.
    if (!found || !(found->duration > 0)) return;
    const SampleRecord record = *found;
    const auto kept = selectedTrim();
    // An unchanged edit ends here, before a step is recorded or anything is played.
    if (edit == selectedEdit()) return;
    // A trim on the sample keeps its start, end and fade and only the edit is replaced. Without
    // one the edit needs a carrier, so a two-second sample gets a trim from 0 to 2.0 with no fade.
    const SampleTrim trim = kept ? SampleTrim(kept->start, kept->end, kept->fadeOut, edit.clamped())
                                 : SampleTrim(0, record.duration, 0, edit.clamped());
    setTrim(trim, record.id, "Edit Sound");
    if (audition) playSample(record, 0, false, true, 0);
}

}  // namespace velk
