// The user's sound tags on a recording's timeline and the detected sounds
// and species dismissed over a span, each change one undo step.

#include <algorithm>
#include <functional>
#include <memory>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySegmentSounds.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/SoundOccurrence.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"

namespace velk {

namespace {

// Edits a recording's timeline in a fixed order: the store is written, the editor and field state
// are refreshed, and then an undo step is recorded. The helpers that write rows catch the store's
// exceptions, show a message and report failure, on which their callers stop before any refresh or
// step. Undo and redo use the same helpers, wrapped by weakly. Finished drags, selections and
// dismissals from the editor are sorted by kind of tag and lead into these same edits, and a tag
// that was added, moved or selected is also played.
const std::string notDismissed = "The timestamp could not be dismissed. The recording was not changed.";
const std::string notBroughtBack = "The timestamp could not be brought back. The recording was not changed.";

// The step's actions run on a model that may be gone.
template <class F>
std::function<void()> weakly(std::weak_ptr<AppModel> owner, F body) {
    // The body is copied into the action, so it must hold its values itself and not refer to
    // locals of the function that records the step. If the model is gone, the action does nothing.
    return [owner, body] {
        if (const auto model = owner.lock()) body(*model);
    };
}

}  // namespace

// Makes an action that writes a whole row as it was captured. Given the old tag it undoes a
// change, given the new one it redoes it. This works because an update keeps the row's id.
std::function<void(AppModel&)> AppModel::rewriting(SoundTag tag, bool namesChanged) {
    return [tag = std::move(tag), namesChanged](AppModel& model) {
        if (model.updateTagRow(tag)) model.refreshSoundTags(tag.sampleID, namesChanged);
    };
}

// The tag returned carries the id the store gave the new row. Undo needs it to find that row
// again.
std::optional<SoundTag> AppModel::insertTag(std::int64_t sampleID, const std::string& sound, ClosedRange range) {
    if (!services_->store) return std::nullopt;
    try {
        const std::int64_t id = services_->store->soundTags().addSoundTag(sampleID, sound, range.lowerBound, range.upperBound);
        return SoundTag{id, sampleID, sound, range.lowerBound, range.upperBound};
    } catch (const std::exception&) {
        showFailure("The tag could not be saved. The recording was not changed.");
        return std::nullopt;
    }
}

// False means that the row is still to be treated as present: callers then leave the selection and
// the undo box alone.
bool AppModel::deleteTagRow(std::int64_t id) {
    if (!services_->store) return false;
    try {
        services_->store->soundTags().removeSoundTag(id);
        return true;
    } catch (const std::exception&) {
        showFailure("The tag could not be removed. The recording was not changed.");
        return false;
    }
}

bool AppModel::updateTagRow(const SoundTag& tag) {
    if (!services_->store) return false;
    try {
        services_->store->soundTags().updateSoundTag(tag);
        return true;
    } catch (const std::exception&) {
        showFailure("The tag could not be changed. The recording was not changed.");
        return false;
    }
}

void AppModel::reloadSoundTags(std::int64_t sampleID) {
    // Without a store the list becomes empty, which also clears the selection below.
    editorState_->setSelectedSoundTags(services_->store ? services_->store->soundTags().soundTags(sampleID) : std::vector<SoundTag>{});
    const auto selected = editorState_->selectedSoundTagID();
    if (!selected) return;
    // The selection survives a reload only if its row is in the new list. A removed row, or one of
    // another recording, must not stay selected.
    for (const SoundTag& tag : editorState_->selectedSoundTags()) {
        if (tag.id == *selected) return;
    }
    editorState_->setSelectedSoundTagID(std::nullopt);
}

// A change of range passes false for the names, which spares the reload of the samples. Adding,
// removing and renaming pass true.
void AppModel::refreshSoundTags(std::int64_t sampleID, bool namesChanged) {
    reloadSoundTags(sampleID);
    fieldState_->tagsChanged();
    // The sounds heard in the recording may have changed.
    if (namesChanged) reloadSamples(false);
}

void AppModel::addSoundTag(std::int64_t sampleID, const std::string& sound, ClosedRange range) {
    const auto tag = insertTag(sampleID, sound, range);
    if (!tag) return;
    editorHelpUsed();
    // The row is already stored at this point, so the reload in the refresh finds the id and keeps
    // the selection.
    editorState_->setSelectedSoundTagID(tag->id);
    refreshSoundTags(sampleID, true);
    playTag(*tag, sampleID);
    // Each redo inserts a new row; the box follows its id.
    auto box = std::make_shared<std::int64_t>(tag->id);
    // Undo and redo share the box. If the tag was row 12, undo deletes 12; if redo then inserts
    // row 15, the box holds 15 and the next undo deletes that one.
    record(UndoStep{"Add Tag", weakly(weak_from_this(), [box, sampleID](AppModel& model) {
                        if (!model.deleteTagRow(*box)) return;
                        model.editorState_->setSelectedSoundTagID(std::nullopt);
                        model.refreshSoundTags(sampleID, true);
                    }),
                    weakly(weak_from_this(), [box, sampleID, sound, range](AppModel& model) {
                        const auto again = model.insertTag(sampleID, sound, range);
                        // A redo that failed leaves the box and the selection as they were.
                        if (!again) return;
                        *box = again->id;
                        model.editorState_->setSelectedSoundTagID(again->id);
                        model.refreshSoundTags(sampleID, true);
                    })});
}

void AppModel::moveSoundTag(const SoundTag& tag, ClosedRange range) {
    // The copy keeps the id and the sound, so the update rewrites the same row with another range.
    SoundTag moved = tag;
    moved.start = range.lowerBound;
    moved.end = range.upperBound;
    if (!updateTagRow(moved)) return;
    editorState_->setSelectedSoundTagID(tag.id);
    refreshSoundTags(tag.sampleID, false);
    playTag(moved, tag.sampleID);
    // Both rows are kept whole, so each direction writes its own range and does not have to work
    // out a difference.
    record(UndoStep{"Move Tag", weakly(weak_from_this(), rewriting(tag, false)),
                    weakly(weak_from_this(), rewriting(moved, false))});
}

void AppModel::renameSoundTag(const SoundTag& tag, const std::string& name) {
    // The same name would only leave a step in the history that changes nothing.
    if (name == tag.sound) return;
    SoundTag renamed = tag;
    renamed.sound = name;
    if (!updateTagRow(renamed)) return;
    editorState_->setSelectedSoundTagID(tag.id);
    refreshSoundTags(tag.sampleID, true);
    record(UndoStep{"Rename Tag", weakly(weak_from_this(), rewriting(tag, true)),
                    weakly(weak_from_this(), rewriting(renamed, true))});
}

// Picks the sound for a new tag: the user's last choice first, then a sound heard in this
// recording, then a fixed one. A name from the first two counts only if it is in the segment
// vocabulary.
std::string AppModel::soundTagSound(std::int64_t sampleID) {
    const auto& allowed = SoundCategories::segmentVocabulary();
    const auto isAllowed = [&allowed](const std::string& name) {
        return std::any_of(allowed.begin(), allowed.end(),
                           [&name](const VocabularyEntry& entry) { return entry.name == name; });
    };
    if (const auto& chosen = editorState_->chosenSoundTagSound(); chosen && isAllowed(*chosen)) return *chosen;
    if (services_->store) {
        const auto occurrences = services_->store->segmentSounds().soundOccurrences(sampleID);
        // Takes the first sound that has at least one span. Only that one is tried: if the
        // vocabulary does not have it, the fixed name is used and not the next sound heard.
        const auto heard = std::find_if(occurrences.begin(), occurrences.end(),
                                        [](const SoundOccurrence& occurrence) { return !occurrence.spans.empty(); });
        if (heard != occurrences.end() && isAllowed(heard->name)) return heard->name;
    }
    return "Birds";
}

void AppModel::removeSoundTag(const SoundTag& tag) {
    if (!deleteTagRow(tag.id)) return;
    if (editorState_->selectedSoundTagID() == tag.id) editorState_->setSelectedSoundTagID(std::nullopt);
    refreshSoundTags(tag.sampleID, true);
    // Here the roles are turned round: undo inserts the row and notes its new id, and redo deletes
    // the row with that id.
    auto box = std::make_shared<std::int64_t>(tag.id);
    record(UndoStep{"Remove Tag", weakly(weak_from_this(), [box, tag](AppModel& model) {
                        const auto again = model.insertTag(tag.sampleID, tag.sound, ClosedRange{tag.start, tag.end});
                        if (!again) return;
                        *box = again->id;
                        model.editorState_->setSelectedSoundTagID(again->id);
                        model.refreshSoundTags(tag.sampleID, true);
                    }),
                    weakly(weak_from_this(), [box, tag](AppModel& model) {
                        if (!model.deleteTagRow(*box)) return;
                        model.editorState_->setSelectedSoundTagID(std::nullopt);
                        model.refreshSoundTags(tag.sampleID, true);
                    })});
}

void AppModel::finishSoundTagDrag() {
    const auto id = selectionState_->selectedID();
    const SampleRecord* found = id ? sampleByID()[*id] : nullptr;
    if (!found) {
        editorState_->endTagDrag(0);  // discards the drag
        return;
    }
    // A copy, because adding a tag reloads the samples, and the pointer into the table may not
    // outlast that.
    const SampleRecord record = *found;
    const auto ended = editorState_->endTagDrag(record.duration);
    if (!ended) return;
    const auto& [tagID, range] = *ended;
    // A drag without a tag id drew a new range and becomes a new tag. One with an id resized that
    // tag.
    if (!tagID) return addSoundTag(record.id, soundTagSound(record.id), range);
    for (const SoundTag& tag : editorState_->selectedSoundTags())
        if (tag.id == *tagID) {
            // moveSoundTag takes a reference and still reads it after the refresh has replaced the
            // list this tag lives in, so it gets a copy.
            const SoundTag resized = tag;
            return moveSoundTag(resized, range);
        }
}

void AppModel::selectEditorTag(const EditorTag& tag) {
    editorState_->setSelectedTag(tag);
    // A detected sound or species has no row of the user's own. Selecting it clears the selected
    // sound tag and sets the start marker at its beginning, without playing it.
    if (tag.kind != EditorTagKind::manualSound) {
        editorState_->setSelectedSoundTagID(std::nullopt);
        placeStartMarker(tag.span.start);
        return;
    }
    editorState_->setSelectedSoundTagID(tag.tagID);
    // Without a row id there is nothing to look up, and nothing plays.
    if (!tag.tagID) return;
    for (const SoundTag& stored : editorState_->selectedSoundTags())
        if (stored.id == *tag.tagID) {
            const SoundTag playing = stored;
            return playTag(playing, playing.sampleID);
        }
}

// Call with the tags now on show: a selection that is no longer among them is dropped. Tags are
// compared by identity, so a rebuilt tag with the same identity stays selected.
void AppModel::reconcileEditorTagSelection(const std::vector<EditorTag>& tags) {
    const auto selected = editorState_->selectedTag();
    if (!selected) return;
    const EditorTag::ID identity = selected->id();
    if (std::any_of(tags.begin(), tags.end(), [&identity](const EditorTag& tag) { return tag.id() == identity; }))
        return;
    editorState_->setSelectedTag(std::nullopt);
    // The selected sound tag is cleared only if it is the row behind the dropped selection.
    // Another row selected meanwhile stays.
    if (selected->tagID && selected->tagID == editorState_->selectedSoundTagID())
        editorState_->setSelectedSoundTagID(std::nullopt);
}

void AppModel::dismissEditorTag(const EditorTag& given) {
    const auto id = selectionState_->selectedID();
    if (!id || !sampleByID()[*id]) return;
    // A copy: the tag may be the editor's own selected tag, which the
    // refreshes below can replace.
    const EditorTag tag = given;
    const std::int64_t sampleID = *id;
    switch (tag.kind) {
    case EditorTagKind::detectedSound:
        dismissSoundTimestamp(sampleID, tag.name, tag.span);
        break;
    case EditorTagKind::species:
        dismissSpeciesTimestamp(sampleID, tag.name, tag.span);
        break;
    case EditorTagKind::manualSound: {
        if (!tag.tagID) break;
        // A row the editor has not loaded is still removed by its id.
        SoundTag removed{*tag.tagID, sampleID, tag.name, tag.span.start, tag.span.end};
        // The loaded row is preferred to the one built from the editor's tag, since undo inserts
        // exactly what is passed on here.
        for (const SoundTag& stored : editorState_->selectedSoundTags())
            if (stored.id == *tag.tagID) {
                removed = stored;
                break;
            }
        removeSoundTag(removed);
        break;
    }
    }
    // The identity is checked again, because the steps above may already have changed the
    // selection, and another tag must stay selected.
    if (const auto& selected = editorState_->selectedTag(); selected && selected->id() == tag.id())
        editorState_->setSelectedTag(std::nullopt);
}

void AppModel::dismissSoundTimestamp(std::int64_t sampleID, const std::string& sound, TimeSpan span) {
    if (!services_->store) return;
    // One function serves both directions: true dismisses, false brings back. It holds copies of
    // its values because the undo step keeps it long after this call has returned.
    const auto dismiss = [sampleID, sound, span](AppModel& model, bool on) {
        if (!model.services_->store) return false;
        try {
            if (on)
                model.services_->store->soundTags().dismissSoundSpan(sampleID, sound, span);
            else
                model.services_->store->soundTags().removeSoundDismissal(sampleID, sound, span);
        } catch (const std::exception&) {
            model.showFailure(on ? notDismissed : notBroughtBack);
            return false;
        }
        // A dismissed span can change which sounds the recording is listed with, so the samples
        // are reloaded as well as the field state.
        model.reloadSamples(false);
        model.fieldState_->tagsChanged();
        return true;
    };
    // The first dismissal runs directly. If it fails, the message has been shown and no step is
    // recorded.
    if (!dismiss(*this, true)) return;
    record(UndoStep{"Dismiss Timestamp", weakly(weak_from_this(), [dismiss](AppModel& model) { dismiss(model, false); }),
                    weakly(weak_from_this(), [dismiss](AppModel& model) { dismiss(model, true); })});
}

void AppModel::dismissSpeciesTimestamp(std::int64_t sampleID, const std::string& scientific, TimeSpan span) {
    if (!services_->store) return;
    // The library's list does not show species: no snapshot to rebuild.
    const auto dismiss = [sampleID, scientific, span](AppModel& model, bool on) {
        if (!model.services_->store) return false;
        try {
            if (on)
                model.services_->store->soundTags().dismissSpeciesSpan(sampleID, scientific, span);
            else
                model.services_->store->soundTags().removeSpeciesDismissal(sampleID, scientific, span);
        } catch (const std::exception&) {
            model.showFailure(on ? notDismissed : notBroughtBack);
            return false;
        }
        // Only the species part of the field state is told.
        model.fieldState_->speciesChanged();
        return true;
    };
    if (!dismiss(*this, true)) return;
    record(UndoStep{"Dismiss Timestamp", weakly(weak_from_this(), [dismiss](AppModel& model) { dismiss(model, false); }),
                    weakly(weak_from_this(), [dismiss](AppModel& model) { dismiss(model, true); })});
}

void AppModel::playTag(const SoundTag& tag, std::int64_t sampleID) {
    const SampleRecord* found = sampleByID()[sampleID];
    if (!found) return;
    // A copy, so that the calls below do not depend on the table staying as it is.
    const SampleRecord record = *found;
    if (!fileIsReadable(record)) return;
    // Only the preview of another sample is cancelled. A second tag in the same recording goes on
    // under the same preview.
    if (const auto previous = playbackStore_->preview(); previous && *previous != sampleID)
        playbackStore_->cancel(*previous);
    playbackStore_->setPreview(sampleID);
    // The length is that of the tag, not of the recording: a tag from 12.5 to 15 counts as 2.5
    // seconds, passed along with the playback rate.
    scheduleHeard(sampleID, tag.end - tag.start, adjustment(record).rate);
    // With effects in use the same range is played through them, with its edges declicked.
    // Otherwise it plays as a plain region.
    if (usesEffects())
        return auditionEffects(record, effectsRegionPlan(record, tag.start, tag.end, SampleTrim::declick));
    playRegion(record, tag.start, tag.end, 0, std::nullopt, 0);
}

}  // namespace velk
