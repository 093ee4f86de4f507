// Trims and sound edits of one sample or many: stored in the library and
// the editor state together, each change one named undo step; playing the
// selected trim and the end of a trim-marker drag.

#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"

#include <algorithm>
#include <exception>
#include <memory>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Effects/EffectsPlaybackPlan.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryTrims.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"

namespace velk {

namespace {

// Changes trims in a fixed order: the library store first, then the editor state once the store
// has accepted them, then trimsChanged for whatever shows or plays the samples. setTrim and
// setTrims add an undo step; the fade, range, clear and bulk edit methods build new trims and end
// in one of these two. applyTrim and applyTrims write without recording, which is why undo and
// redo call applyTrim. A finished marker drag runs through setTrimRange and then playTrim.
std::vector<std::int64_t> idsOf(const TrimCoordinator::TrimList& trims) {
    std::vector<std::int64_t> ids;
    ids.reserve(trims.size());
    for (const auto& entry : trims) ids.push_back(entry.first);
    return ids;
}

}  // namespace

// Turns a trim that changes nothing into none, so "whole file, no edit" has a single form and
// comparisons work. A trim over the whole file with an edit that is not neutral is kept, since the
// edit lives inside the trim.
std::optional<SampleTrim> TrimCoordinator::normalized(const std::optional<SampleTrim>& trim, std::int64_t id) const {
    if (!trim || !trim->edit.isNeutral()) return trim;
    const SampleRecord* record = host_.samples()[id];
    // Without a record the duration is unknown, so the trim is passed on as it is.
    if (!record) return trim;
    if (trim->coversWholeFile(record->duration)) return std::nullopt;
    return trim;
}

void TrimCoordinator::trimsChanged(const std::vector<std::int64_t>& ids) {
    const auto selected = host_.selectedID();
    // The picture belongs to the selected sample, so changes to others do not redraw it.
    if (selected && std::find(ids.begin(), ids.end(), *selected) != ids.end()) host_.refreshEditedPicture();
    const auto listed = [&](std::int64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    const auto& drumTracks = host_.drums().pattern().tracks;
    // The drum pattern is pushed again only when one of its tracks plays a changed sample.
    if (std::any_of(drumTracks.begin(), drumTracks.end(), [&](const auto& track) { return listed(track.sampleID); }))
        host_.tempoAndTags().pushDrumPattern();
    const auto& melodyTracks = host_.melodyState().pattern().tracks;
    if (std::any_of(melodyTracks.begin(), melodyTracks.end(),
                    [&](const auto& track) { return track.sampleID && listed(*track.sampleID); }))
        host_.tempoAndTags().pushMelodyPattern();
    // Sent for every change, even when neither the selection nor a pattern uses the samples.
    host_.apply(LibraryEdit(ids, LibraryField::sound));
}

bool TrimCoordinator::applyTrim(const std::optional<SampleTrim>& trim, std::int64_t id) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    try {
        store->trimEdits().setTrim(trim, id);
    } catch (const Error& error) {
        host_.show(error, "Could not save the trim.");
        return false;
    }
    // Reached only after the store accepted the trim. A failed write returns earlier, so the
    // editor state does not show a trim the library lacks.
    host_.editorState().setTrim(trim, id);
    trimsChanged({id});
    return true;
}

bool TrimCoordinator::applyTrims(const TrimList& trims) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    try {
        // The whole list goes to the store in one call; if it throws, the editor state is left
        // unchanged for every sample in it.
        store->trimEdits().setTrims(trims);
    } catch (const Error& error) {
        host_.show(error, "Could not save the trims.");
        return false;
    }
    host_.editorState().setTrims(trims);
    trimsChanged(idsOf(trims));
    return true;
}

void TrimCoordinator::setTrim(const std::optional<SampleTrim>& trim, std::int64_t sampleID,
                              const std::string& actionName) {
    const auto now = normalized(trim, sampleID);
    // Read before applyTrim overwrites it, as this is the value undo goes back to.
    const auto was = host_.editorState().trim(sampleID);
    // Removing the trim of a sample that has neither trim nor edit builds 0 to its duration,
    // normalizes to none and equals the old value, so nothing is written and no undo step appears.
    if (now == was) return;
    if (!applyTrim(now, sampleID)) return;
    host_.editorHelpUsed();
    // The steps run only while the model, and so this coordinator, lives.
    const std::weak_ptr<void> owner = host_.lifetime();
    host_.record(UndoStep{actionName,
                          [this, owner, was, sampleID] {
                              // Uses applyTrim rather than setTrim, which would record a further
                              // step while undoing.
                              if (owner.lock()) (void)applyTrim(was, sampleID);
                          },
                          [this, owner, now, sampleID] {
                              if (owner.lock()) (void)applyTrim(now, sampleID);
                          }});
}

void TrimCoordinator::setTrims(const TrimList& trims, const std::string& actionName) {
    // The two lists run in parallel, new values in one and old values in the other. Of three
    // samples with one unchanged, both end up with two entries.
    TrimList kept;
    TrimList before;
    for (const auto& [id, trim] : trims) {
        auto now = normalized(trim, id);
        auto was = host_.editorState().trim(id);
        if (now == was) continue;
        kept.emplace_back(id, std::move(now));
        before.emplace_back(id, std::move(was));
    }
    if (kept.empty() || !applyTrims(kept)) return;
    // Undo and redo write sample by sample, so one failing sample does not
    // keep the others from going back.
    const auto each = [this](std::weak_ptr<void> owner, TrimList list) {
        // The step outlives this method, so the closure owns its list. It holds the owner weakly
        // and checks it before using the captured this.
        return [this, owner = std::move(owner), list = std::move(list)] {
            if (!owner.lock()) return;
            for (const auto& [id, trim] : list) (void)applyTrim(trim, id);
        };
    };
    host_.record(UndoStep{actionName, each(host_.lifetime(), std::move(before)), each(host_.lifetime(), kept)});
}

void TrimCoordinator::changeEdits(const std::vector<std::int64_t>& ids, const std::optional<std::string>& actionName,
                                  const std::function<void(SampleEdit&)>& change) {
    TrimList entries;
    entries.reserve(ids.size());
    const SampleTable& table = host_.samples();
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        // Written as a negated comparison so that a NaN duration is skipped along with zero and
        // negative ones.
        if (!record || !(record->duration > 0)) continue;
        // A sample without a trim starts from its whole length: a 3 second file gets 0 to 3 with
        // no fade, and the edit is attached to that.
        const auto base = host_.clampedTrim(*record).value_or(SampleTrim(0, record->duration, 0));
        SampleEdit edit = base.edit;
        change(edit);
        // The callback worked on a copy and may leave values out of range; they are clamped here,
        // before anything is stored.
        entries.emplace_back(id, SampleTrim(base.start, base.end, base.fadeOut, edit.clamped()));
    }
    std::string name = actionName ? *actionName + " for " : std::string("Edit Sound for ");
    // Counts the samples that got an entry, not the ids passed in. Five ids, one without a record,
    // and the name "Reverse" give "Reverse for 4 samples".
    name += Plural::count(static_cast<std::int64_t>(entries.size()), "%lld sample", "%lld samples");
    setTrims(entries, name);
}

void TrimCoordinator::setTrimFadeOut(double seconds) {
    const SampleRecord* record = host_.selectedRecord();
    const auto trim = host_.selectedTrim();
    if (!record || !trim) return;
    // The range is copied and the edit taken from the selection, so only the fade changes. Without
    // a trim there is no range to fade, and the method has already returned.
    setTrim(SampleTrim(trim->start, trim->end, seconds, host_.selectedEdit().clamped()), record->id, "Trim");
}

void TrimCoordinator::clearTrim() {
    const SampleRecord* record = host_.selectedRecord();
    if (!record) return;
    // Resets the range and fade but carries the sound edit over. With a neutral edit, normalized
    // then turns the result into none.
    setTrim(SampleTrim(0, record->duration, 0, host_.selectedEdit().clamped()), record->id, "Remove Trim");
}

void TrimCoordinator::playTrim() {
    const SampleRecord* found = host_.selectedRecord();
    const auto trim = host_.selectedTrim();
    if (!found || !trim) return;
    // Copied, so the calls below do not depend on the pointer into the host's data staying valid.
    const SampleRecord record = *found;
    if (!host_.fileIsReadable(record)) return;
    const auto adjusted = host_.tempoAndTags().adjustment(record);
    PlaybackStore& playback = host_.playbackStore();
    // Cancels the preview of a different sample only; replaying the same one passes through
    // without a cancel.
    if (const auto previous = playback.preview(); previous && *previous != record.id) playback.cancel(*previous);
    playback.setPreview(record.id);
    host_.scheduleHeard(record.id, trim->end - trim->start, adjusted.rate);
    // A fade shorter than the declick time is raised to it, so a trim with fade 0 still gets that
    // minimum at its end.
    const double fadeOut = std::max(trim->fadeOut, SampleTrim::declick);
    if (host_.usesEffects())
        return host_.auditionEffects(record, host_.effectsRegionPlan(record, trim->start, trim->end, fadeOut));
    host_.playRegion(record, trim->start, trim->end, fadeOut, std::nullopt, 0);
}

std::optional<ClosedRange> TrimCoordinator::keptRange() const {
    const SampleRecord* record = host_.selectedRecord();
    if (!record || !(record->duration > 0)) return std::nullopt;
    if (const auto trim = host_.selectedTrim()) return ClosedRange{trim->start, trim->end};
    // Without a trim the whole file counts as kept: 0 to 4 for a 4 second sample. The markers
    // therefore have a range to start from.
    return ClosedRange{0, record->duration};
}

void TrimCoordinator::setTrimRange(ClosedRange range) {
    const SampleRecord* record = host_.selectedRecord();
    if (!record || !(record->duration > 0)) return;
    const auto trim = host_.selectedTrim();
    // Moving the range keeps the present fade and sound edit; a sample trimmed for the first time
    // starts with fade 0.
    setTrim(SampleTrim(range.lowerBound, range.upperBound, trim ? trim->fadeOut : 0, host_.selectedEdit().clamped()),
            record->id, "Trim");
}

void TrimCoordinator::finishMarkerDrag() {
    const SampleRecord* record = host_.selectedRecord();
    if (!record) return;
    const auto kept = keptRange();
    if (!kept) return;
    EditorState& editor = host_.editorState();
    SampleEditorDrawer drawer = editor.drawer();
    const auto range = drawer.endMarkerDrag(*kept, record->duration);
    // The drawer was changed as a copy and is put back before the range is tested, so the end of
    // the drag is stored even when it yields no new range.
    editor.setDrawer(std::move(drawer));
    if (!range) return;
    setTrimRange(*range);
    // Follows setTrimRange because playTrim reads the selected trim again and should find the new
    // range.
    playTrim();
}

}  // namespace velk
