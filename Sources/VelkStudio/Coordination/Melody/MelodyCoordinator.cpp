/*
 * Turns requests from the melody interface into changes of a copied pattern, then stores the copy,
 * sends it to the drum engine and schedules a save. Most edits go through editPattern, which
 * brackets the change as a named sequencer edit; piano roll changes go straight to commit, which
 * drops a copy equal to the stored pattern. Track and note pointers lead into the stored pattern,
 * so methods copy the ids they need before editing and look tracks up again afterwards. Selection
 * lives beside the pattern in the melody state and is adjusted after the edit.
 */
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/MIDI/MidiText.hpp"
#include "VelkCore/Features/Music/Sequencing/SequencerUndo.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyHost.hpp"
#include "VelkStudio/Coordination/Drums/SequencerSoundName.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk {

namespace {

// The pointer leads into the given pattern and must not be used once that pattern is replaced. An
// unknown id gives nullptr, which callers treat as nothing to do.
const MelodyTrack* melodyTrackWithID(const MelodyPattern& pattern, std::string_view id) {
    for (const MelodyTrack& track : pattern.tracks)
        if (track.id == id) return &track;
    return nullptr;
}

MelodyNoteIDs noteIDs(const std::set<std::string>& selected) { return {selected.begin(), selected.end()}; }

}  // namespace

// Reads the stored pattern, so a change has to be written before this is called. Tracks without a
// sample add no id, and two tracks sharing a sample add it twice. Plays are recorded here only
// while the transport runs.
void MelodyCoordinator::pushMelodyPattern() {
    DrumsCoordinator& drums = host_.drumEdits();
    const MelodyPattern& pattern = host_.melodyState().pattern();
    std::vector<std::int64_t> ids;
    for (const MelodyTrack& track : pattern.tracks)
        if (track.sampleID) ids.push_back(*track.sampleID);
    drums.drumMachine().update(pattern, drums.soundSources(ids));
    if (host_.playbackStore().transport().isPlaying()) host_.recordSequencerPlays();
}

// The comparison keeps edits without effect from reaching the engine or scheduling a save. The
// order matters after that: pushMelodyPattern reads the pattern back from the state, so storing
// comes first.
void MelodyCoordinator::commit(MelodyPattern pattern) {
    MelodyState& melody = host_.melodyState();
    if (pattern == melody.pattern()) return;
    melody.changePattern(std::move(pattern));
    pushMelodyPattern();
    host_.storeMelodyPatternSoon();
}

// The change works on a copy and the stored pattern stays whole until commit. The begin and finish
// calls surround the commit, and finish runs even when commit finds nothing different, so the edit
// never stays open.
template <class Change>
void MelodyCoordinator::editPattern(const std::string& name, Change&& change) {
    DrumsCoordinator& drums = host_.drumEdits();
    drums.beginSequencerEdit(name);
    MelodyPattern copy = host_.melodyState().pattern();
    change(copy);
    commit(std::move(copy));
    drums.finishSequencerEdit();
}

// Falls back to the default root in three cases: the sample is unknown, it has no detected pitch,
// or its pitch maps to no MIDI note.
std::int64_t MelodyCoordinator::rootNote(std::int64_t sampleID) const {
    const SampleRecord* record = host_.samples()[sampleID];
    if (!record || !record->pitchHz) return MelodyTrack::defaultRoot;
    return NoteNames::midiNote(*record->pitchHz).value_or(static_cast<int>(MelodyTrack::defaultRoot));
}

// ---- Tracks -----------------------------------------------------------------

void MelodyCoordinator::addToMelody(const std::vector<std::int64_t>& ids) {
    // Counts only samples that addTrack refused; ids missing from the library are skipped without
    // being counted. If three known samples are given and one is accepted, the message reports two
    // left out. All tracks are added within one edit, so they are undone together.
    std::int64_t leftOut = 0;
    editPattern(ids.size() == 1 ? "Add Melody Track" : "Add Melody Tracks", [&](MelodyPattern& pattern) {
        for (const std::int64_t id : ids) {
            const SampleRecord* record = host_.samples()[id];
            if (!record) continue;
            if (!pattern.addTrack(id, record->name, rootNote(id))) ++leftOut;
        }
    });
    MelodyState& melody = host_.melodyState();
    const auto& tracks = melody.pattern().tracks;
    // Taken after the edit, so it names the newest track when one was added. An empty pattern
    // leaves no track selected.
    const std::optional<std::string> last = tracks.empty() ? std::nullopt : std::optional(tracks.back().id);
    melody.updateSession([&](MelodySession& session) { session.selectedTrack = last; });
    openMelody();
    if (leftOut > 0)
        host_.showFailure(MidiText::filledCounts(leftOutMessage, {static_cast<std::int64_t>(MelodyPattern::maxTracks),
                                                                  leftOut}));
}

void MelodyCoordinator::setMelodySample(std::string_view track, std::int64_t sampleID) {
    const SampleRecord* record = host_.samples()[sampleID];
    if (!melodyTrackWithID(host_.melodyState().pattern(), track) || !record) return;
    const std::string label = record->name;
    const std::int64_t root = rootNote(sampleID);
    DrumsCoordinator& drums = host_.drumEdits();
    drums.beginSequencerEdit("Swap Melody Sound");
    // Each of the three is its own change, so the engine hears each.
    const auto change = [&](auto&& edit) {
        MelodyPattern copy = host_.melodyState().pattern();
        for (MelodyTrack& each : copy.tracks)
            if (each.id == track) edit(each);
        commit(std::move(copy));
    };
    change([&](MelodyTrack& t) { t.sampleID = sampleID; });
    change([&](MelodyTrack& t) { t.rootNote = root; });
    change([&](MelodyTrack& t) { t.label = label; });
    drums.finishSequencerEdit();
}

void MelodyCoordinator::removeMelodyTrack(std::string_view id) {
    MelodyState& melody = host_.melodyState();
    if (!melodyTrackWithID(melody.pattern(), id)) return;
    const MelodyTrack* current = currentMelodyTrack();
    const std::optional<std::string> currentID = current ? std::optional(current->id) : std::nullopt;
    // The next selection is worked out while the pattern still holds the track being removed. The
    // current id was copied above because the edit replaces the pattern that `current` points
    // into.
    const std::optional<std::string> next = melody.pattern().selection(id, currentID);
    editPattern("Remove Melody Track", [&](MelodyPattern& pattern) { pattern.removeTrack(id); });
    melody.updateSession([&](MelodySession& session) { session.selectedTrack = next; });
    melody.setSelectedNotes({});
}

void MelodyCoordinator::toggleMelodyMute(std::string_view track) {
    const MelodyTrack* found = melodyTrackWithID(host_.melodyState().pattern(), track);
    if (!found) return;
    // The title is chosen from the state before the change: a muted track gives "Unmute Track".
    // The edit then flips the flag in the copy.
    editPattern(found->muted ? "Unmute Track" : "Mute Track", [&](MelodyPattern& pattern) {
        for (MelodyTrack& each : pattern.tracks)
            if (each.id == track) each.muted = !each.muted;
    });
}

void MelodyCoordinator::toggleMelodySolo(std::string_view track) {
    const MelodyTrack* found = melodyTrackWithID(host_.melodyState().pattern(), track);
    if (!found) return;
    editPattern(found->solo ? "Unsolo Track" : "Solo Track", [&](MelodyPattern& pattern) {
        for (MelodyTrack& each : pattern.tracks)
            if (each.id == track) each.solo = !each.solo;
    });
}

void MelodyCoordinator::setMelodyVolume(std::string_view track, float volume) {
    if (!melodyTrackWithID(host_.melodyState().pattern(), track)) return;
    editPattern("Change Track Volume", [&](MelodyPattern& pattern) {
        for (MelodyTrack& each : pattern.tracks)
            if (each.id == track) each.volume = volume;
    });
}

// ---- Notes ------------------------------------------------------------------

void MelodyCoordinator::transposeSelectedMelodyNotes(std::int64_t semitones) {
    MelodyState& melody = host_.melodyState();
    const MelodyTrack* current = currentMelodyTrack();
    if (melody.selectedNotes().empty() || !current) return;
    const std::string track = current->id;
    const MelodyNoteIDs ids = noteIDs(melody.selectedNotes());
    // Filled in by the edit with the movement that moveNotes reports. When the pitch did not move,
    // nothing is played.
    MelodyPattern::Movement moved;
    editPattern(semitones >= 1 ? "Move Notes Up" : "Move Notes Down",
                [&](MelodyPattern& pattern) { moved = pattern.moveNotes(track, ids, semitones, 0); });
    if (moved.pitch == 0) return;
    // Looked up again because the edit may have replaced the pattern, and because the new pitches
    // are wanted. The selection is left alone, so the same notes can be moved again.
    const MelodyTrack* after = melodyTrackWithID(melody.pattern(), track);
    if (!after) return;
    std::vector<std::int64_t> pitches;
    for (const MelodyNote& note : after->notes)
        if (ids.contains(note.id)) pitches.push_back(note.pitch);
    auditionPitches(track, std::move(pitches));
}

void MelodyCoordinator::deleteSelectedMelodyNotes() {
    MelodyState& melody = host_.melodyState();
    const MelodyTrack* current = currentMelodyTrack();
    if (melody.selectedNotes().empty() || !current) return;
    const std::string track = current->id;
    const MelodyNoteIDs ids = noteIDs(melody.selectedNotes());
    editPattern(ids.size() == 1 ? "Delete Note" : "Delete Notes",
                [&](MelodyPattern& pattern) { pattern.removeNotes(track, ids); });
    // The selection still holds the ids of the notes just deleted, so it is emptied after the
    // edit.
    melody.setSelectedNotes({});
}

// Works on the current track only. Just this id leaves the selection; other selected notes stay
// selected.
void MelodyCoordinator::removeMelodyNote(std::string_view id) {
    const MelodyTrack* current = currentMelodyTrack();
    if (!current) return;
    const std::string track = current->id;
    editPattern("Remove Note", [&](MelodyPattern& pattern) { pattern.removeNote(track, id); });
    host_.melodyState().updateSelectedNotes([&](std::set<std::string>& notes) { notes.erase(std::string(id)); });
}

void MelodyCoordinator::addMelodyNoteAfterLast() {
    const MelodyTrack* current = currentMelodyTrack();
    if (!current) return;
    const std::string track = current->id;
    // An empty track starts at its root note at position 0. Otherwise the new note takes the pitch
    // and end of the note that ends last, whatever its place in the list. With notes ending at 4
    // and 6, it starts at 6 and is 2 long. On a tie the earlier one in the list counts.
    std::int64_t pitch = current->rootNote;
    double start = 0;
    const MelodyNote* reference = nullptr;
    for (const MelodyNote& note : current->notes)
        if (!reference || note.end() > reference->end()) reference = &note;
    if (reference) {
        pitch = reference->pitch;
        start = reference->end();
    }
    std::optional<MelodyNote> added;
    editPattern("Add Note", [&](MelodyPattern& pattern) {
        added = pattern.addNote(track, pitch, start, newNoteLength, newNoteVelocity);
    });
    // When addNote finds no place, the user gets a status message, and the selection stays as it
    // was and nothing sounds.
    if (!added) {
        host_.setStatusMessage(std::string(fullMessage));
        return;
    }
    host_.melodyState().setSelectedNotes({added->id});
    auditionMelodyKey(added->pitch);
}

void MelodyCoordinator::clearMelodyNotes() {
    editPattern("Clear Notes", [](MelodyPattern& pattern) { pattern.clearNotes(); });
    host_.melodyState().setSelectedNotes({});
}

// Drops the note selection whatever the new length, so it cannot name notes the pattern no longer
// holds.
void MelodyCoordinator::setMelodyBars(std::int64_t bars) {
    editPattern("Change Melody Length", [&](MelodyPattern& pattern) { pattern.setBars(bars); });
    host_.melodyState().setSelectedNotes({});
}

// ---- Reading and hearing ----------------------------------------------------

const MelodyTrack* MelodyCoordinator::currentMelodyTrack() const {
    const MelodySession& session = host_.melodyState().session();
    const auto& tracks = session.document.pattern.tracks;
    if (session.selectedTrack)
        if (const MelodyTrack* found = melodyTrackWithID(session.document.pattern, *session.selectedTrack))
            return found;
    return tracks.empty() ? nullptr : &tracks.front();
}

void MelodyCoordinator::selectMelodyTrack(std::string_view id) { host_.melodyState().showTrack(std::string(id)); }

void MelodyCoordinator::selectAllMelodyNotes() {
    std::set<std::string> all;
    if (const MelodyTrack* current = currentMelodyTrack())
        for (const MelodyNote& note : current->notes) all.insert(note.id);
    host_.melodyState().setSelectedNotes(std::move(all));
}

void MelodyCoordinator::toggleMelodyNoteSelection(const std::string& id) {
    host_.melodyState().updateSelectedNotes([&](std::set<std::string>& notes) {
        // erase returns how many entries it removed, so 0 means the note was not selected and is
        // now added.
        if (!notes.erase(id)) notes.insert(id);
    });
}

bool MelodyCoordinator::melodyHasNotes() const {
    const auto& tracks = host_.melodyState().pattern().tracks;
    return std::any_of(tracks.begin(), tracks.end(), [](const MelodyTrack& track) { return !track.notes.empty(); });
}

std::string MelodyCoordinator::melodySampleName(const MelodyTrack& track) const {
    return sequencerSoundName(track.sampleID, host_.samples(), host_.editorState());
}

void MelodyCoordinator::auditionMelodyKey(std::int64_t pitch) {
    const MelodyTrack* current = currentMelodyTrack();
    if (!current) return;
    auditionPitches(current->id, {pitch});
}

void MelodyCoordinator::auditionPitches(const std::string& track, std::vector<std::int64_t> pitches) {
    const MelodyTrack* found = melodyTrackWithID(host_.melodyState().pattern(), track);
    if (!found || !found->sampleID) return;
    // Sorting serves both steps below: unique drops only neighbouring duplicates, and resize then
    // keeps the lowest pitches. For example, {67, 60, 64, 60, 72, 76} becomes {60, 64, 67, 72}.
    std::sort(pitches.begin(), pitches.end());
    pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());
    if (pitches.size() > auditionVoices) pitches.resize(auditionVoices);
    DrumMachineControls& engine = host_.drumEdits().drumMachine();
    for (const std::int64_t pitch : pitches) engine.audition(track, pitch, auditionSeconds);
}

// ---- The piano roll -----------------------------------------------------------

void MelodyCoordinator::editMelodyFromRoll(const std::function<void(MelodyPattern&)>& change) {
    MelodyPattern copy = host_.melodyState().pattern();
    change(copy);
    commit(std::move(copy));
}

void MelodyCoordinator::renameSequencerGesture(const std::string& name) {
    SequencerEditRecorder& recorder = host_.sequencerRecorder();
    if (recorder.depth() >= 1) recorder.rename(name);
}

void MelodyCoordinator::setMelodyNoteSelection(std::set<std::string> notes) {
    host_.melodyState().setSelectedNotes(std::move(notes));
}

// ---- The panel ----------------------------------------------------------------

bool MelodyCoordinator::openMelody() {
    MelodyState& melody = host_.melodyState();
    if (melody.isOpen()) return true;
    host_.closeEffects();
    // Asked again because closeEffects can leave the workbench open. In that case the melody stays
    // closed and the preference is not written.
    if (host_.effects().isOpen()) return false;
    melody.open();
    // Screenshot runs open the melody for the picture, not for the next start.
    if (!host_.isSnapshotRun()) host_.preferences().set(MelodyState::openKey, true);
    return true;
}

// Closing a panel that is already closed writes no preference. Opening may be refused by
// openMelody, and that result is not passed on here.
void MelodyCoordinator::setMelodyOpen(bool open) {
    if (open) {
        openMelody();
        return;
    }
    MelodyState& melody = host_.melodyState();
    if (!melody.isOpen()) return;
    melody.setOpen(false);
    if (!host_.isSnapshotRun()) host_.preferences().set(MelodyState::openKey, false);
}

}  // namespace velk
