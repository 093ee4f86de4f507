// Trims and sound edits of one sample or many: stored in the library and
// the editor state together, each change one named undo step; playing the
// selected trim and the end of a trim-marker drag.

#include <algorithm>
#include <exception>
#include <memory>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryTrims.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"

namespace velk {

namespace {

std::vector<std::int64_t> idsOf(const AppModel::TrimList& trims) {
    std::vector<std::int64_t> ids;
    ids.reserve(trims.size());
    for (const auto& entry : trims) ids.push_back(entry.first);
    return ids;
}

}  // namespace

// Gives "no change" a single form, so comparisons with the stored trim work. For a 2 second
// sample, 0 to 2 with a neutral edit becomes nullopt, while the same range with a sound edit is
// kept, since the edit lives inside the trim. An unknown id has no duration to compare with, so
// its trim passes through as it is.
std::optional<SampleTrim> AppModel::normalized(const std::optional<SampleTrim>& trim, std::int64_t id) const {
    if (!trim || !trim->edit.isNeutral()) return trim;
    const SampleRecord* record = sampleByID()[id];
    if (!record) return trim;
    if (trim->coversWholeFile(record->duration)) return std::nullopt;
    return trim;
}

// Expects the editor state to hold the new trims already, because the picture and the patterns are
// refreshed here. Each pattern is pushed at most once, however many of its tracks use the changed
// samples.
void AppModel::trimsChanged(const std::vector<std::int64_t>& ids) {
    const auto selected = selectionState_->selectedID();
    if (selected && std::find(ids.begin(), ids.end(), *selected) != ids.end()) refreshEditedPicture();
    const auto listed = [&](std::int64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    const auto& drumTracks = drums_->pattern().tracks;
    if (std::any_of(drumTracks.begin(), drumTracks.end(), [&](const auto& track) { return listed(track.sampleID); }))
        tempoAndTags_->pushDrumPattern();
    const auto& melodyTracks = melodyState_->pattern().tracks;
    if (std::any_of(melodyTracks.begin(), melodyTracks.end(),
                    [&](const auto& track) { return track.sampleID && listed(*track.sampleID); }))
        tempoAndTags_->pushMelodyPattern();
    apply(LibraryEdit(ids, LibraryField::sound));
}

// Writes the store first and the editor state second: when the write throws, the user sees the
// sentence and the state keeps the old trim, so the two still agree. No undo step is recorded
// here, which lets undo and redo call it.
bool AppModel::applyTrim(const std::optional<SampleTrim>& trim, std::int64_t id) {
    LibraryStore* store = services_->store.get();
    if (!store) return false;
    try {
        store->trimEdits().setTrim(trim, id);
    } catch (const std::exception& error) {
        show(error, "Could not save the trim.");
        return false;
    }
    editorState_->setTrim(trim, id);
    trimsChanged({id});
    return true;
}

// Hands the whole list to the store in one call and follows the same order as applyTrim: after an
// exception neither the editor state nor the patterns are touched.
bool AppModel::applyTrims(const TrimList& trims) {
    LibraryStore* store = services_->store.get();
    if (!store) return false;
    try {
        store->trimEdits().setTrims(trims);
    } catch (const std::exception& error) {
        show(error, "Could not save the trims.");
        return false;
    }
    editorState_->setTrims(trims);
    trimsChanged(idsOf(trims));
    return true;
}

void AppModel::setTrim(const std::optional<SampleTrim>& trim, std::int64_t sampleID, const std::string& actionName) {
    const auto now = normalized(trim, sampleID);
    const auto was = editorState_->trim(sampleID);
    // Both sides count as no trim when nothing is stored and the new one is neutral over the whole
    // file, so such a call leaves no undo step.
    if (now == was) return;
    if (!applyTrim(now, sampleID)) return;
    editorHelpUsed();
    // The step is kept in the model's own undo list; a strong pointer in it would keep the model
    // alive through itself.
    const std::weak_ptr<AppModel> owner = weak_from_this();
    record(UndoStep{actionName,
                    [owner, was, sampleID] {
                        if (const auto model = owner.lock()) (void)model->applyTrim(was, sampleID);
                    },
                    [owner, now, sampleID] {
                        if (const auto model = owner.lock()) (void)model->applyTrim(now, sampleID);
                    }});
}

// Samples whose trim would not change drop out of both lists, so kept and before hold the same ids
// in the same order. Of three samples with one already at its target, two are written and two are
// restored by undo.
void AppModel::setTrims(const TrimList& trims, const std::string& actionName) {
    TrimList kept;
    TrimList before;
    for (const auto& [id, trim] : trims) {
        auto now = normalized(trim, id);
        auto was = editorState_->trim(id);
        if (now == was) continue;
        kept.emplace_back(id, std::move(now));
        before.emplace_back(id, std::move(was));
    }
    if (kept.empty() || !applyTrims(kept)) return;
    // Undo and redo write sample by sample, so one failing sample does not
    // keep the others from going back.
    const auto each = [](std::weak_ptr<AppModel> owner, TrimList list) {
        return [owner = std::move(owner), list = std::move(list)] {
            const auto model = owner.lock();
            if (!model) return;
            for (const auto& [id, trim] : list) (void)model->applyTrim(trim, id);
        };
    };
    record(UndoStep{actionName, each(weak_from_this(), std::move(before)), each(weak_from_this(), kept)});
}

// Lets the caller alter only the sound edit; start, end and fade of each sample carry over. All
// samples go through one setTrims call and so form a single undo step, or none when nothing
// changes.
void AppModel::changeEdits(const std::vector<std::int64_t>& ids, const std::optional<std::string>& actionName,
                           const std::function<void(SampleEdit&)>& change) {
    TrimList entries;
    entries.reserve(ids.size());
    const SampleTable& table = sampleByID();
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        // Written as a negated comparison so that a NaN duration is skipped along with zero and
        // negative ones.
        if (!record || !(record->duration > 0)) continue;
        // An edit can only be stored inside a trim, so an untrimmed sample starts from its whole
        // length without a fade. If the edit ends up neutral, normalized turns that back into no
        // trim.
        const auto base = clampedTrim(*record).value_or(SampleTrim(0, record->duration, 0));
        SampleEdit edit = base.edit;
        change(edit);
        entries.emplace_back(id, SampleTrim(base.start, base.end, base.fadeOut, edit.clamped()));
    }
    std::string name = actionName ? *actionName + " for " : std::string("Edit Sound for ");
    name += samplesPhrase(static_cast<std::int64_t>(entries.size()));
    setTrims(entries, name);
}

// Works only on a sample that has a trim in the sense of selectedTrim; an uncut sample without a
// fade is left alone.
void AppModel::setTrimFadeOut(double seconds) {
    const SampleRecord* record = selectedRecord();
    const auto trim = selectedTrim();
    if (!record || !trim) return;
    setTrim(SampleTrim(trim->start, trim->end, seconds, selectedEdit().clamped()), record->id, "Trim");
}

// Removes the cut and the fade but keeps the sound edit, which is why a whole-file trim is passed
// instead of nullopt. With a neutral edit, normalized reduces it to no trim.
void AppModel::clearTrim() {
    const SampleRecord* record = selectedRecord();
    if (!record) return;
    setTrim(SampleTrim(0, record->duration, 0, selectedEdit().clamped()), record->id, "Remove Trim");
}

void AppModel::playTrim() {
    const SampleRecord* found = selectedRecord();
    const auto trim = selectedTrim();
    if (!found || !trim) return;
    // Copied so that the steps below do not depend on the table entry staying where it is.
    const SampleRecord record = *found;
    if (!fileIsReadable(record)) return;
    const TempoAndTagsCoordinator::Adjustment adjusted = tempoAndTags_->adjustment(record);
    // Another sample's preview must be cancelled before its id is overwritten on the next line. A
    // preview of this same sample is not cancelled here.
    if (const auto previous = playbackStore_->preview(); previous && *previous != record.id)
        playbackStore_->cancel(*previous);
    playbackStore_->setPreview(record.id);
    scheduleHeard(record.id, trim->end - trim->start, adjusted.rate);
    // Even a trim with no fade ends with the short declick fade; a longer fade is used unchanged.
    const double fadeOut = std::max(trim->fadeOut, SampleTrim::declick);
    if (usesEffects()) return auditionEffects(record, effectsRegionPlan(record, trim->start, trim->end, fadeOut));
    playRegion(record, trim->start, trim->end, fadeOut, std::nullopt, 0);
}

// Takes the range and fade from the caller but the sound edit from the stored trim, so the region
// is heard with the sample's edit. Without a stored trim the edit is the default one.
EffectsPlaybackPlan AppModel::effectsRegionPlan(const SampleRecord& record, double start, double end,
                                                double fadeOut) const {
    const auto stored = clampedTrim(record);
    const SampleTrim region(start, end, fadeOut, stored ? stored->edit : SampleEdit{});
    return EffectsPlaybackPlan(record.id, record.duration, region, std::nullopt,
                               playbackStore_->mode() == PlaybackMode::loop,
                               static_cast<float>(tempoAndTags_->adjustment(record).rate));
}

// Falls back to the whole file when there is no trim, so an empty result means no selection or no
// usable duration.
std::optional<ClosedRange> AppModel::keptRange() const {
    const SampleRecord* record = selectedRecord();
    if (!record || !(record->duration > 0)) return std::nullopt;
    if (const auto trim = selectedTrim()) return ClosedRange{trim->start, trim->end};
    return ClosedRange{0, record->duration};
}

void AppModel::setTrimRange(ClosedRange range) {
    const SampleRecord* record = selectedRecord();
    if (!record || !(record->duration > 0)) return;
    const auto trim = selectedTrim();
    setTrim(SampleTrim(range.lowerBound, range.upperBound, trim ? trim->fadeOut : 0, selectedEdit().clamped()),
            record->id, "Trim");
}

// Ends the drag on a copy of the drawer, which has to be put back before the early return;
// otherwise the editor would keep the drag state when no range results. The range is stored before
// playTrim, which reads it back through selectedTrim. If the markers end up around the whole file
// with no fade, nothing plays.
void AppModel::finishMarkerDrag() {
    const SampleRecord* record = selectedRecord();
    if (!record) return;
    const auto kept = keptRange();
    if (!kept) return;
    SampleEditorDrawer drawer = editorState_->drawer();
    const auto range = drawer.endMarkerDrag(*kept, record->duration);
    editorState_->setDrawer(std::move(drawer));
    if (!range) return;
    setTrimRange(*range);
    playTrim();
}

// Clamps the stored trim to the file and reports it only if it cuts or fades something. On a 3
// second sample, 0 to 3 with no fade gives nullopt even when it carries a sound edit; selectedEdit
// still finds that edit.
std::optional<SampleTrim> AppModel::selectedTrim() const {
    const auto id = selectionState_->selectedID();
    const SampleRecord* record = id ? sampleByID()[*id] : nullptr;
    if (!record) return std::nullopt;
    const auto stored = editorState_->trim(*id);
    const auto trim = stored ? stored->clamped(record->duration) : std::nullopt;
    if (!trim || (trim->coversWholeFile(record->duration) && trim->fadeOut <= 0)) return std::nullopt;
    return trim;
}

// Leaves out the whole-file test of selectedTrim, so the edit of an uncut sample is not lost when
// a new trim is built from it.
SampleEdit AppModel::selectedEdit() const {
    const auto id = selectionState_->selectedID();
    const SampleRecord* record = id ? sampleByID()[*id] : nullptr;
    if (!record) return {};
    const auto stored = editorState_->trim(*id);
    const auto trim = stored ? stored->clamped(record->duration) : std::nullopt;
    return trim ? trim->edit : SampleEdit{};
}

void AppModel::setEdit(const SampleEdit& edit, bool audition) {
    const auto id = selectionState_->selectedID();
    const SampleRecord* found = id ? sampleByID()[*id] : nullptr;
    if (!found || !(found->duration > 0)) return;
    // setTrim announces a library change before playSample needs the record, so a copy is used
    // rather than the table's pointer.
    const SampleRecord record = *found;
    const auto kept = selectedTrim();
    // An unchanged edit stops here, also when an audition was asked for.
    if (edit == selectedEdit()) return;
    const SampleTrim trim = kept ? SampleTrim(kept->start, kept->end, kept->fadeOut, edit.clamped())
                                 : SampleTrim(0, record.duration, 0, edit.clamped());
    setTrim(trim, record.id, "Edit Sound");
    if (audition) playSample(record, 0, false, true, 0);
}

}  // namespace velk
