// Cues of the focused sample with their undo steps and file-sync outcomes.

#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Cues/CueCycle.hpp"
#include "VelkCore/Features/Music/Cues/CueEditor.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Cues/CueHost.hpp"

namespace velk {

namespace {

// Passed to the host along with the error by every edit, undo and redo that throws.
const std::string cueFailure = "Could not save the sound edit. The file was not changed.";

}  // namespace

void CueCoordinator::markChanged(std::int64_t sampleID) {
    // cueSync() may be null; the edit then stands without any file being marked for writing.
    if (!host_.isOnUSBDrive(sampleID) && host_.cueSync()) host_.cueSync()->markChanged(sampleID);
}

// Runs after each edit that did not throw, even one that changed nothing, so the shown cues match
// the stored ones again.
void CueCoordinator::afterCueEdit() {
    host_.reloadCues();
    if (const auto id = host_.selectedID()) markChanged(*id);
}

// The step holds no cue data: undo and redo are left to the cue editor's own history. Steps must
// therefore be recorded once per real change, or the two histories drift apart.
void CueCoordinator::recordCueStep(const std::string& name) {
    const auto run = [this, owner = host_.lifetime()](bool forward) {
        // An undo step can outlive the model, so the owner is locked before `this` is used.
        const auto alive = owner.lock();
        if (!alive || !host_.cueEditor()) return;
        std::optional<std::int64_t> changed;
        try {
            changed = forward ? host_.cueEditor()->redo() : host_.cueEditor()->undo();
        } catch (const Error& error) {
            host_.show(error, cueFailure);
            return;
        }
        host_.reloadCues();
        // The editor names the sample it changed, which need not be the selected one;
        // afterCueEdit() would mark the selected one.
        if (changed) markChanged(*changed);
    };
    host_.record(UndoStep{name, [run] { run(false); }, [run] { run(true); }});
}

void CueCoordinator::addCueAtMarker() {
    // A start marker takes precedence over the playhead and is used up by the cue.
    if (const auto marker = host_.editorState().startMarkerFrame()) {
        addCue(*marker);
        host_.editorState().setStartMarkerFrame(std::nullopt);
        return;
    }
    const double playhead = host_.playhead().value_or(0);
    // A playhead that gives no frame adds no cue.
    if (const auto frame = host_.frameAt(playhead)) addCue(*frame);
}

std::optional<CuePoint> CueCoordinator::addCue(std::int64_t frame) {
    const auto id = host_.selectedID();
    if (!id || !host_.cueEditor()) return std::nullopt;
    std::optional<CuePoint> cue;
    try {
        cue = host_.cueEditor()->add(*id, frame, "");
    } catch (const Error& error) {
        host_.show(error, cueFailure);
        return std::nullopt;
    }
    // The new cue becomes the selected one before afterCueEdit() reloads the list.
    host_.editorState().setSelectedCueID(cue->id);
    host_.editorHelpUsed();
    recordCueStep("Add Cue");
    afterCueEdit();
    return cue;
}

void CueCoordinator::moveCue(std::int64_t id, double toSeconds) {
    if (!host_.cueEditor()) return;
    // Times before the start become frame 0 and fractions are cut off: at a rate of 44100, 1.5 s
    // gives frame 66150 and -2 s gives 0. NaN passes through std::max here and is caught by the
    // next check, which also keeps the later cast within range.
    const double frame = std::trunc(std::max(toSeconds, 0.0) * host_.nativeRate());
    // Past 64 bits (or not a number) no frame exists: nothing moves.
    if (!std::isfinite(frame) || frame >= 9223372036854775808.0) return;
    bool moved = false;
    try {
        moved = host_.cueEditor()->move(id, static_cast<std::int64_t>(frame));
    } catch (const Error& error) {
        host_.show(error, cueFailure);
        return;
    }
    // Without a real change no step is recorded, since undoing it would take back an earlier edit
    // instead.
    if (moved) {
        host_.editorHelpUsed();
        recordCueStep("Move Cue");
    }
    afterCueEdit();
}

void CueCoordinator::renameCue(std::int64_t id, const std::optional<std::string>& label) {
    if (!host_.cueEditor()) return;
    bool renamed = false;
    try {
        // A missing label is stored as an empty one.
        renamed = host_.cueEditor()->rename(id, label.value_or(""));
    } catch (const Error& error) {
        host_.show(error, cueFailure);
        return;
    }
    if (renamed) {
        host_.editorHelpUsed();
        recordCueStep("Rename Cue");
    }
    afterCueEdit();
}

void CueCoordinator::removeCue(std::int64_t id) {
    if (!host_.cueEditor()) return;
    bool removed = false;
    try {
        removed = host_.cueEditor()->remove(id);
    } catch (const Error& error) {
        host_.show(error, cueFailure);
        return;
    }
    // The selection must not point at a cue that is gone, so it is dropped before the reload.
    if (host_.editorState().selectedCueID() == id) host_.editorState().setSelectedCueID(std::nullopt);
    if (removed) {
        host_.editorHelpUsed();
        recordCueStep("Remove Cue");
    }
    afterCueEdit();
}

void CueCoordinator::playCue(int number) {
    const auto& cues = host_.editorState().cues();
    // Numbers count from 1: with three cues, 1 to 3 play, while 0 and 4 do nothing.
    if (number < 1 || number > static_cast<int>(cues.size())) return;
    // Copied because playCue() changes the editor state that holds this list.
    const CuePoint cue = cues[static_cast<std::size_t>(number - 1)];
    playCue(cue);
}

void CueCoordinator::playCue(const CuePoint& cue) {
    // Selection and cue cycle move on even if no sample is found to play.
    host_.editorState().setSelectedCueID(cue.id);
    host_.cueCycle().played(host_.seconds(cue));
    const auto id = host_.selectedID();
    const SampleRecord* found = id ? host_.samples()[*id] : nullptr;
    if (!found) return;
    const SampleRecord record = *found;
    // Frames become seconds at the native rate: frame 66150 at 44100 starts playback at 1.5 s.
    host_.playFrom(record, static_cast<double>(cue.positionFrames) / host_.nativeRate());
}

CueStorage CueCoordinator::cueStorage(std::int64_t id) const {
    const SampleRecord* record = host_.samples()[id];
    // An unknown id is treated as a file without an extension.
    return CueStorages::make(record ? record->ext : std::string(), host_.isOnUSBDrive(id));
}

std::optional<std::string> CueCoordinator::cueFileNote() const {
    const auto id = host_.selectedID();
    if (!id || !host_.samples()[*id]) return std::nullopt;
    std::string note;
    // Cues kept in the database get a note only when there are some. The USB drive is named as the
    // reason before the file type, so a WAV file on such a drive gets the right wording.
    if (cueStorage(*id) == CueStorage::database) {
        if (host_.editorState().cues().empty()) return std::nullopt;
        note = host_.isOnUSBDrive(*id) ? "Files on a USB drive are never changed, so these cues stay in "
                                                  : "Only WAV files can hold cues, so these stay in ";
        note += ProductIdentity::name;
        note += '.';
        return note;
    }
    // For cues that belong in the file, silence means that no failed write is on record.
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

void CueCoordinator::handleCueSync(const CueFileSync::Outcome& outcome) {
    // Works on a copy that is moved in at the end, so observers are told once. Any outcome other
    // than a failure clears the sample's earlier message.
    auto issues = cueSyncIssues();
    if (outcome.kind == CueFileSync::Outcome::Kind::failed)
        issues[outcome.sampleID] = outcome.message;
    else
        issues.erase(outcome.sampleID);
    // Observers hear of every outcome, changed or not.
    cueSyncIssues_.modify([&](SyncIssues& held) { held = std::move(issues); });
    // Only a completed write has changed the file, so only then is the host asked to refresh it.
    if (outcome.kind == CueFileSync::Outcome::Kind::written) host_.refreshFileOf(outcome.sampleID);
}

}  // namespace velk
