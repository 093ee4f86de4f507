// The user's sound tags on a recording's timeline and the detected sounds
// and species dismissed over a span, each change one undo step.

#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <variant>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegmentSounds.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SoundOccurrence.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagHost.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {

// Writes each change to the store first and, only once that succeeded, refreshes what shows it and
// records an undo step that repeats the same write and refresh. Tag edits go through three row
// helpers that catch the store's error, show a sentence and report failure by their result, so
// callers stop before touching the selection or the undo history. Timeline drags and the tag rail
// end in the same add, move, remove and dismiss methods. The recorded actions check the host's
// lifetime before they run. Tags and records are copied before calls that may replace the lists
// they come from.
const std::string notDismissed = "The timestamp could not be dismissed. The recording was not changed.";
const std::string notBroughtBack = "The timestamp could not be brought back. The recording was not changed.";

// The user reads only the sentence; the store's own words go to its log.
void logSoundTagWriteFailure(const Error& error) {
    Log::storage().error("A sound tag or dismissal could not be written: " + technicalDescription(error));
}

}  // namespace

// The body uses a plain `this`, so the lifetime is tested before it is entered, and `alive` stays
// in scope until it returns. When the owner is gone the action does nothing and shows nothing.
std::function<void()> TimelineTagCoordinator::weakly(std::function<void()> body) {
    return [owner = host_.lifetime(), body = std::move(body)] {
        if (const auto alive = owner.lock()) body();
    };
}

// The tag is captured whole and by value: given the old tag this is the undo, given the changed
// one the redo. If the write fails, the refresh is skipped and the editor keeps what it showed.
std::function<void()> TimelineTagCoordinator::rewriting(SoundTag tag, bool namesChanged) {
    return weakly([this, tag = std::move(tag), namesChanged] {
        if (updateTagRow(tag)) refreshSoundTags(tag.sampleID, namesChanged);
    });
}

// The returned tag is put together from the new row's id and the arguments; the row is not read
// back. An empty result means either no store, which is silent, or a failed write, which has
// already been shown, so callers just return.
std::optional<SoundTag> TimelineTagCoordinator::insertTag(std::int64_t sampleID, const std::string& sound,
                                                          ClosedRange range) {
    LibraryStore* store = host_.store();
    if (!store) return std::nullopt;
    try {
        const std::int64_t id = store->soundTags().addSoundTag(sampleID, sound, range.lowerBound, range.upperBound);
        return SoundTag{id, sampleID, sound, range.lowerBound, range.upperBound};
    } catch (const Error& error) {
        logSoundTagWriteFailure(error);
        host_.showFailure("The tag could not be saved. The recording was not changed.");
        return std::nullopt;
    }
}

// False without a store comes with no message; false after a failed write comes after the message
// was shown. Callers treat both alike.
bool TimelineTagCoordinator::deleteTagRow(std::int64_t id) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    try {
        store->soundTags().removeSoundTag(id);
        return true;
    } catch (const Error& error) {
        logSoundTagWriteFailure(error);
        host_.showFailure("The tag could not be removed. The recording was not changed.");
        return false;
    }
}

bool TimelineTagCoordinator::updateTagRow(const SoundTag& tag) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    try {
        store->soundTags().updateSoundTag(tag);
        return true;
    } catch (const Error& error) {
        logSoundTagWriteFailure(error);
        host_.showFailure("The tag could not be changed. The recording was not changed.");
        return false;
    }
}

// The selected id survives only if the list just loaded still holds it: with 7 selected and rows 5
// and 9 loaded, the selection is cleared. Without a store the list is empty, so a selection is
// cleared too. Callers can therefore select a freshly inserted row before refreshing, because the
// row is already stored.
void TimelineTagCoordinator::reloadSoundTags(std::int64_t sampleID) {
    EditorState& editor = host_.editorState();
    LibraryStore* store = host_.store();
    editor.setSelectedSoundTags(store ? store->soundTags().soundTags(sampleID) : std::vector<SoundTag>{});
    const auto selected = editor.selectedSoundTagID();
    if (!selected) return;
    for (const SoundTag& tag : editor.selectedSoundTags()) {
        if (tag.id == *selected) return;
    }
    editor.setSelectedSoundTagID(std::nullopt);
}

// `namesChanged` is false for a move, which alters only the span, and spares reading the samples
// again. Adding, removing and renaming pass true.
void TimelineTagCoordinator::refreshSoundTags(std::int64_t sampleID, bool namesChanged) {
    reloadSoundTags(sampleID);
    host_.field().tagsChanged();
    // The sounds heard in the recording may have changed.
    if (namesChanged) host_.reloadSamples();
}

void TimelineTagCoordinator::addSoundTag(std::int64_t sampleID, const std::string& sound, ClosedRange range) {
    const auto tag = insertTag(sampleID, sound, range);
    if (!tag) return;
    host_.editorHelpUsed();
    host_.editorState().setSelectedSoundTagID(tag->id);
    refreshSoundTags(sampleID, true);
    playTag(*tag, sampleID);
    // Each redo inserts a new row; the box follows its id.
    auto box = std::make_shared<std::int64_t>(tag->id);
    // Undo and redo share the box, so each works on the row that exists now. If the tag was added
    // as row 12, undo deletes 12; if redo then inserts row 13, the box holds 13 and the next undo
    // deletes that one.
    host_.record(UndoStep{"Add Tag", weakly([this, box, sampleID] {
                              if (!deleteTagRow(*box)) return;
                              host_.editorState().setSelectedSoundTagID(std::nullopt);
                              refreshSoundTags(sampleID, true);
                          }),
                          weakly([this, box, sampleID, sound, range] {
                              // A redo selects the new row but does not sound it, unlike the first
                              // add. If the insert fails, the box keeps its old id.
                              const auto again = insertTag(sampleID, sound, range);
                              if (!again) return;
                              *box = again->id;
                              host_.editorState().setSelectedSoundTagID(again->id);
                              refreshSoundTags(sampleID, true);
                          })});
}

// Only the span differs in `moved`; the id and sound stay, so the same row is rewritten. The
// untouched `tag` is kept as the undo value, and the step is recorded last so that a failed write
// leaves none behind.
void TimelineTagCoordinator::moveSoundTag(const SoundTag& tag, ClosedRange range) {
    SoundTag moved = tag;
    moved.start = range.lowerBound;
    moved.end = range.upperBound;
    if (!updateTagRow(moved)) return;
    host_.editorState().setSelectedSoundTagID(tag.id);
    refreshSoundTags(tag.sampleID, false);
    playTag(moved, tag.sampleID);
    host_.record(UndoStep{"Move Tag", rewriting(tag, false), rewriting(moved, false)});
}

void TimelineTagCoordinator::renameSoundTag(const SoundTag& tag, const std::string& name) {
    // An unchanged name writes nothing and leaves no undo step. The comparison is exact, so a
    // change of case alone counts as a rename.
    if (name == tag.sound) return;
    SoundTag renamed = tag;
    renamed.sound = name;
    if (!updateTagRow(renamed)) return;
    host_.editorState().setSelectedSoundTagID(tag.id);
    refreshSoundTags(tag.sampleID, true);
    host_.record(UndoStep{"Rename Tag", rewriting(tag, true), rewriting(renamed, true)});
}

std::string TimelineTagCoordinator::soundTagSound(std::int64_t sampleID) {
    const auto& allowed = SoundCategories::segmentVocabulary();
    const auto isAllowed = [&allowed](const std::string& name) {
        return std::any_of(allowed.begin(), allowed.end(),
                           [&name](const VocabularyEntry& entry) { return entry.name == name; });
    };
    // A chosen sound that is not in the segment vocabulary is passed over, not returned.
    if (const auto& chosen = host_.editorState().chosenSoundTagSound(); chosen && isAllowed(*chosen)) return *chosen;
    if (LibraryStore* store = host_.store()) {
        const auto occurrences = store->segmentSounds().soundOccurrences(sampleID);
        // Takes the first occurrence that has spans, so which sound wins rests on the order the
        // store gives. Only that one is tested against the vocabulary: for Wind without spans,
        // then Rain and Dog with spans, the answer is Rain, or "Birds" if Rain is not allowed, but
        // not Dog.
        const auto heard = std::find_if(occurrences.begin(), occurrences.end(),
                                        [](const SoundOccurrence& occurrence) { return !occurrence.spans.empty(); });
        if (heard != occurrences.end() && isAllowed(heard->name)) return heard->name;
    }
    return "Birds";
}

void TimelineTagCoordinator::removeSoundTag(const SoundTag& tag) {
    if (!deleteTagRow(tag.id)) return;
    EditorState& editor = host_.editorState();
    // Removing a tag that is not the selected one leaves the selection alone.
    if (editor.selectedSoundTagID() == tag.id) editor.setSelectedSoundTagID(std::nullopt);
    refreshSoundTags(tag.sampleID, true);
    auto box = std::make_shared<std::int64_t>(tag.id);
    host_.record(UndoStep{"Remove Tag", weakly([this, box, tag] {
                              // The deleted row cannot be revived, so undo inserts the tag's sound
                              // and span again and the box takes the new id for the next redo.
                              const auto again = insertTag(tag.sampleID, tag.sound, ClosedRange{tag.start, tag.end});
                              if (!again) return;
                              *box = again->id;
                              host_.editorState().setSelectedSoundTagID(again->id);
                              refreshSoundTags(tag.sampleID, true);
                          }),
                          weakly([this, box, tag] {
                              if (!deleteTagRow(*box)) return;
                              host_.editorState().setSelectedSoundTagID(std::nullopt);
                              refreshSoundTags(tag.sampleID, true);
                          })});
}

void TimelineTagCoordinator::finishSoundTagDrag() {
    EditorState& editor = host_.editorState();
    const auto id = host_.selectedID();
    const SampleRecord* found = id ? host_.samples()[*id] : nullptr;
    if (!found) {
        editor.endTagDrag(0);  // discards the drag
        return;
    }
    // A copy, because `found` points into the host's samples and adding a tag has them read again.
    const SampleRecord record = *found;
    const auto ended = editor.endTagDrag(record.duration);
    if (!ended) return;
    const auto& [tagID, range] = *ended;
    // A drag without a tag id drew a new span; one with an id resized that tag. If the id is no
    // longer among the loaded tags, nothing is written.
    if (!tagID) return addSoundTag(record.id, soundTagSound(record.id), range);
    for (const SoundTag& tag : editor.selectedSoundTags())
        if (tag.id == *tagID) {
            // Moving reloads the very list this loop walks, so the tag is copied first and the
            // loop is left at once.
            const SoundTag resized = tag;
            return moveSoundTag(resized, range);
        }
}

void TimelineTagCoordinator::selectEditorTag(const EditorTag& tag) {
    EditorState& editor = host_.editorState();
    editor.setSelectedTag(tag);
    // Tags of the other kinds are not the user's own rows, so the row selection is cleared and the
    // start marker goes to the tag's start instead of the tag being played.
    if (tag.kind != EditorTagKind::manualSound) {
        editor.setSelectedSoundTagID(std::nullopt);
        host_.placeStartMarker(tag.span.start);
        return;
    }
    editor.setSelectedSoundTagID(tag.tagID);
    if (!tag.tagID) return;
    for (const SoundTag& stored : editor.selectedSoundTags())
        if (stored.id == *tag.tagID) {
            const SoundTag playing = stored;
            return playTag(playing, playing.sampleID);
        }
}

void TimelineTagCoordinator::reconcileEditorTagSelection(const std::vector<EditorTag>& tags) {
    EditorState& editor = host_.editorState();
    const auto selected = editor.selectedTag();
    if (!selected) return;
    // Tags are matched by identity, not by address or position, so a rebuilt list keeps the
    // selection as long as it holds a tag with the same id.
    const EditorTag::ID identity = selected->id();
    if (std::any_of(tags.begin(), tags.end(), [&identity](const EditorTag& tag) { return tag.id() == identity; }))
        return;
    editor.setSelectedTag(std::nullopt);
    // `selected` is a copy and can still be read after the selection was cleared. The row
    // selection goes only if it belongs to the same tag.
    if (selected->tagID && selected->tagID == editor.selectedSoundTagID()) editor.setSelectedSoundTagID(std::nullopt);
}

void TimelineTagCoordinator::dismissEditorTag(const EditorTag& given) {
    const auto id = host_.selectedID();
    if (!id || !host_.samples()[*id]) return;
    // A copy: the tag may be the editor's own selected tag, which the
    // refreshes below can replace.
    const EditorTag tag = given;
    const std::int64_t sampleID = *id;
    // A tag without an action writes nothing, yet is still deselected below. The final branch
    // takes any step that is not a dismissal as the removal of a stored row.
    if (const std::optional<EditorTagAction> action = tag.action())
        std::visit(
            [&](const auto& step) {
                using Step = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<Step, EditorTagActions::DismissDetectedSound>) {
                    dismissSoundTimestamp(sampleID, step.name, step.span);
                } else if constexpr (std::is_same_v<Step, EditorTagActions::DismissSpecies>) {
                    dismissSpeciesTimestamp(sampleID, step.scientific, step.span);
                } else {
                    // A row the editor has not loaded is still removed by its id.
                    SoundTag removed{step.id, sampleID, tag.name, tag.span.start, tag.span.end};
                    // The stored row is preferred over the values shown on the rail, because
                    // undoing the removal inserts exactly what `removed` holds.
                    for (const SoundTag& stored : host_.editorState().selectedSoundTags())
                        if (stored.id == step.id) {
                            removed = stored;
                            break;
                        }
                    removeSoundTag(removed);
                }
            },
            *action);
    EditorState& editor = host_.editorState();
    // The selection is read anew here, since the refreshes above may have changed it; a different
    // tag selected meanwhile stays selected.
    if (const auto& selected = editor.selectedTag(); selected && selected->id() == tag.id())
        editor.setSelectedTag(std::nullopt);
}

// `on` picks both the write and the sentence shown if it fails. Sound dismissals change the sounds
// heard, so the samples are read again as well as the field being told.
bool TimelineTagCoordinator::dismissSound(std::int64_t sampleID, const std::string& sound, TimeSpan span, bool on) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    try {
        if (on)
            store->soundTags().dismissSoundSpan(sampleID, sound, span);
        else
            store->soundTags().removeSoundDismissal(sampleID, sound, span);
    } catch (const Error& error) {
        logSoundTagWriteFailure(error);
        host_.showFailure(on ? notDismissed : notBroughtBack);
        return false;
    }
    host_.reloadSamples();
    host_.field().tagsChanged();
    return true;
}

void TimelineTagCoordinator::dismissSoundTimestamp(std::int64_t sampleID, const std::string& sound, TimeSpan span) {
    if (!host_.store() || !dismissSound(sampleID, sound, span, true)) return;
    // Builds both directions from one set of values, so undo lifts the dismissal of precisely the
    // sound and span that were dismissed. The result is ignored there, as a failure has already
    // been shown.
    const auto set = [this, sampleID, sound, span](bool on) {
        return weakly([this, sampleID, sound, span, on] { dismissSound(sampleID, sound, span, on); });
    };
    host_.record(UndoStep{"Dismiss Timestamp", set(false), set(true)});
}

// The library's list does not show species: no snapshot to rebuild.
bool TimelineTagCoordinator::dismissSpecies(std::int64_t sampleID, const std::string& scientific, TimeSpan span,
                                            bool on) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    try {
        if (on)
            store->soundTags().dismissSpeciesSpan(sampleID, scientific, span);
        else
            store->soundTags().removeSpeciesDismissal(sampleID, scientific, span);
    } catch (const Error& error) {
        logSoundTagWriteFailure(error);
        host_.showFailure(on ? notDismissed : notBroughtBack);
        return false;
    }
    host_.field().speciesChanged();
    return true;
}

void TimelineTagCoordinator::dismissSpeciesTimestamp(std::int64_t sampleID, const std::string& scientific,
                                                     TimeSpan span) {
    // The step is recorded only after the first dismissal is stored; a refused one leaves no undo
    // entry.
    if (!host_.store() || !dismissSpecies(sampleID, scientific, span, true)) return;
    const auto set = [this, sampleID, scientific, span](bool on) {
        return weakly([this, sampleID, scientific, span, on] { dismissSpecies(sampleID, scientific, span, on); });
    };
    host_.record(UndoStep{"Dismiss Timestamp", set(false), set(true)});
}

void TimelineTagCoordinator::playTag(const SoundTag& tag, std::int64_t sampleID) {
    const SampleRecord* found = host_.samples()[sampleID];
    // A sample that is not in the list stays silent; the tag itself is not affected.
    if (!found) return;
    const SampleRecord record = *found;
    host_.auditionRegion(record, tag.start, tag.end);
}

}  // namespace velk
