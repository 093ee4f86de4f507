/*
 * Edits the drum pattern and keeps the state, the engine, the track numbers and the stored pattern
 * in step with it. An edit works on a copy, which applyDrumPattern puts in the drum state before
 * the engine and the numbers are renewed from there. Around it, the recorder gets the sequencer's
 * state before and after, and a difference it reports becomes one undo step. That state spans
 * drums, melody, groove and tempo, so undo and redo go through applySequencerState, which updates
 * only the parts that differ. A gesture keeps one such edit open over several calls, with its open
 * flag held by the host.
 */
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/State/UndoList.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drums/DrumsHost.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk {

namespace {

const DrumTrack* drumTrackWithID(const DrumPattern& pattern, std::string_view id) {
    for (const DrumTrack& track : pattern.tracks)
        if (track.id == id) return &track;
    return nullptr;
}

// Whether `numbers` maps each of the pattern's samples to the first track
// holding it, counted from 1, and holds nothing else.
bool numbersTracks(const std::map<std::int64_t, std::int64_t>& numbers, const DrumPattern& pattern) {
    // Counts the entries confirmed as a first track. Samples 7, 9, 7 with the numbers 7 to 1 and 9
    // to 2 give 2 firsts for 2 entries, a match; a further entry for sample 5 would make 3 entries
    // and fail the last check.
    std::size_t firsts = 0;
    std::int64_t position = 0;
    for (const DrumTrack& track : pattern.tracks) {
        ++position;
        const auto found = numbers.find(track.sampleID);
        // A number beyond the current position cannot be the first track with this sample. The
        // bounds also keep the index further down inside the tracks already passed.
        if (found == numbers.end() || found->second < 1 || found->second > position) return false;
        if (found->second == position) {
            ++firsts;
        } else if (pattern.tracks[static_cast<std::size_t>(found->second - 1)].sampleID != track.sampleID) {
            return false;
        }
    }
    return firsts == numbers.size();
}

}  // namespace

// Null until an engine has been made. Unlike drumMachine(), this does not make one.
DrumMachineControls* DrumsCoordinator::madeDrumMachine() const { return host_.drumMachine(); }

DrumMachineControls& DrumsCoordinator::drumMachine() {
    if (DrumMachineControls* made = host_.drumMachine()) return *made;
    DrumMachineControls& engine = host_.makeDrumMachine();
    // A new engine is given the volume and tempo at once, before any caller uses it. A project
    // without a tempo gets the default one.
    engine.setVolume(host_.volume());
    engine.setTempo(host_.project().bpm.value_or(defaultTempo));
    return engine;
}

std::map<std::int64_t, SampleSource> DrumsCoordinator::soundSources(std::span<const std::int64_t> ids) const {
    const SampleTable& samples = host_.samples();
    DrumMachineControls::Sources sources;
    for (const std::int64_t id : ids) {
        const SampleRecord* record = samples[id];
        // A sample without a record gets no source, and the others still do.
        if (!record) continue;
        std::optional<SampleTrim> trim;
        // The stored trim is fitted to the record's present duration before the engine gets it.
        if (const auto stored = host_.editorState().trim(record->id)) trim = stored->clamped(record->duration);
        // A sample on several tracks gets one source, since emplace leaves an existing entry as it
        // is.
        sources.emplace(id, SampleSource{record->url(), trim});
    }
    return sources;
}

void DrumsCoordinator::pushDrumPattern() {
    const DrumPattern& pattern = host_.drums().pattern();
    // Every edit comes here: the ids of a pattern that fits stay off the heap.
    std::array<std::int64_t, DrumPattern::maxTracks> held{};
    // Declared outside the branch, like the array, because the span only points at the ids and
    // must stay valid until the sources are built.
    std::vector<std::int64_t> more;
    std::span<const std::int64_t> ids;
    if (pattern.tracks.size() <= held.size()) {
        for (std::size_t i = 0; i < pattern.tracks.size(); ++i) held[i] = pattern.tracks[i].sampleID;
        ids = std::span<const std::int64_t>(held.data(), pattern.tracks.size());
    } else {
        for (const DrumTrack& track : pattern.tracks) more.push_back(track.sampleID);
        ids = more;
    }
    drumMachine().update(pattern, soundSources(ids));
    // Plays are recorded here only for a pattern pushed while the sequencer runs; a push before
    // the start records none.
    if (host_.playbackStore().transport().isPlaying()) host_.recordSequencerPlays();
}

void DrumsCoordinator::updateDrumTracks() {
    const DrumPattern& pattern = host_.drums().pattern();
    // Most edits keep the tracks' samples: the map is not built again.
    if (numbersTracks(host_.drums().tracks(), pattern)) return;
    std::map<std::int64_t, std::int64_t> numbers;
    std::int64_t position = 0;
    // A repeated sample keeps the number of its first track, though the count goes on: samples 7,
    // 9, 7, 4 give 7 to 1, 9 to 2 and 4 to 4. numbersTracks() checks for just this form.
    for (const DrumTrack& track : pattern.tracks) numbers.emplace(track.sampleID, ++position);
    host_.drums().setTracks(std::move(numbers));
}

void DrumsCoordinator::toggleDrumPlayback() {
    if (host_.playbackStore().transport().isPlaying()) {
        drumMachine().stop();
        return;
    }
    // Both patterns and the tempo are handed over before the start, so the engine begins with the
    // current ones.
    pushDrumPattern();
    host_.pushMelodyPattern();
    DrumMachineControls& engine = drumMachine();
    engine.setTempo(host_.project().bpm.value_or(defaultTempo));
    engine.start();
}

void DrumsCoordinator::stopDrumMachine() { drumMachine().stop(); }

bool DrumsCoordinator::openDrums() {
    DrumState& drums = host_.drums();
    if (drums.isOpen()) return true;
    host_.closeEffects();
    // The effects may still be open after the request to close them. The drum panel then stays
    // shut, and the caller learns it from the false result.
    if (host_.effects().isOpen()) return false;
    drums.setOpen(true);
    host_.preferences().set(DrumState::openKey, true);
    return true;
}

void DrumsCoordinator::setDrumsOpen(bool open) {
    if (open) {
        openDrums();
        return;
    }
    DrumState& drums = host_.drums();
    if (!drums.isOpen()) return;
    drums.setOpen(false);
    host_.preferences().set(DrumState::openKey, false);
}

// Hiding the panel alone leaves the drums playing; this also stops them.
void DrumsCoordinator::closeDrumPanel() {
    setDrumsOpen(false);
    stopDrumMachine();
}

// ---- Drum edits ---------------------------------------------------------

void DrumsCoordinator::applyDrumPattern(DrumPattern pattern) {
    DrumState& drums = host_.drums();
    // A change that leaves the pattern equal ends here, without a push to the engine or a save.
    if (pattern == drums.pattern()) return;
    // The state must change first, because the push and the track numbers below both read the
    // pattern from it.
    drums.changePattern(std::move(pattern));
    pushDrumPattern();
    updateDrumTracks();
    host_.storeDrumPatternSoon();
}

template <class Change>
void DrumsCoordinator::editPattern(const std::string& name, Change&& change) {
    beginSequencerEdit(name);
    // The copy shares every track's steps; an edit replaces only the steps
    // of the track it changes.
    DrumPattern copy = host_.drums().pattern();
    change(copy);
    applyDrumPattern(std::move(copy));
    finishSequencerEdit();
}

void DrumsCoordinator::toggleDrumStep(std::string_view track, std::int64_t step) {
    const DrumTrack* found = drumTrackWithID(host_.drums().pattern(), track);
    // The step is checked against the track's own length before it is used as an index. A step out
    // of range begins no edit.
    if (!found || step < 0 || step >= static_cast<std::int64_t>(found->hits().size())) return;
    const bool on = found->hits()[static_cast<std::size_t>(step)];
    editPattern(on ? "Turn Off Step" : "Turn On Step", [&](DrumPattern& p) { p.toggle(track, step); });
}

void DrumsCoordinator::toggleDrumMute(std::string_view track) {
    const DrumTrack* found = drumTrackWithID(host_.drums().pattern(), track);
    if (!found) return;
    editPattern(found->muted ? "Unmute Track" : "Mute Track", [&](DrumPattern& p) { p.toggleMuted(track); });
}

void DrumsCoordinator::toggleDrumSolo(std::string_view track) {
    const DrumTrack* found = drumTrackWithID(host_.drums().pattern(), track);
    if (!found) return;
    editPattern(found->solo ? "Unsolo Track" : "Solo Track", [&](DrumPattern& p) { p.toggleSolo(track); });
}

void DrumsCoordinator::setDrumVolume(std::string_view track, float volume) {
    if (!drumTrackWithID(host_.drums().pattern(), track)) return;
    editPattern("Change Track Volume", [&](DrumPattern& p) { p.setVolume(volume, track); });
}

void DrumsCoordinator::removeDrumTrack(std::string_view id) {
    editPattern("Remove Drum Track", [&](DrumPattern& p) { p.removeTrack(id); });
}

void DrumsCoordinator::setDrumBars(std::int64_t bars) {
    editPattern("Change Drum Length", [&](DrumPattern& p) { p.setBars(bars); });
}

void DrumsCoordinator::clearDrumSteps() {
    editPattern("Clear Steps", [](DrumPattern& p) { p.clearHits(); });
}

void DrumsCoordinator::removeAllDrumTracks() {
    stopDrumMachine();
    // Only the swing is carried over from the old pattern.
    editPattern("Remove All Drum Tracks", [](DrumPattern& p) { p = DrumPattern({}, p.swing, 1); });
}

void DrumsCoordinator::setDrumSwing(double swing, const std::string& name) {
    editPattern(name, [&](DrumPattern& p) { p.setSwing(swing); });
}

void DrumsCoordinator::addToDrums(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> at) {
    beginSequencerEdit(ids.size() == 1 ? "Add Drum Track" : "Add Drum Tracks");
    addDrumTracks(ids, at);
    finishSequencerEdit();
}

// Opens no edit of its own, so a caller that wants an undo step has to begin and finish one around
// it, as addToDrums() does. All tracks are added to one copy and applied together.
void DrumsCoordinator::addDrumTracks(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> at) {
    DrumState& drums = host_.drums();
    DrumPattern copy = drums.pattern();
    const auto groove = DrumPreset::preset(drums.session().document.presetID, drums.userPresets());
    long long leftOut = 0;
    for (const std::int64_t id : ids) {
        const SampleRecord* record = host_.samples()[id];
        if (!record) continue;
        bool held = false;
        // The search runs over the copy, so an id given twice is added once, just like one the
        // pattern already held.
        for (const DrumTrack& track : copy.tracks) held = held || track.sampleID == id;
        if (held) continue;
        const auto category = record->effectiveCategory();
        if (copy.addTrack(id, category.value_or("Sample"), category, {}, true, groove, at)) {
            // The place moves on only after a track was added, which keeps the given order. With a
            // place of 2, the first sound added goes to 2 and the next to 3, and skipped ids use
            // up none.
            if (at) ++*at;
        } else {
            ++leftOut;
        }
    }
    applyDrumPattern(std::move(copy));
    openDrums();
    if (leftOut > 0) {
        // Roomy enough: the fixed words take under 50 characters and each number at most 20.
        char text[128];
        std::snprintf(text, sizeof text, "The drum machine holds %lld sounds. %lld were left out.",
                      static_cast<long long>(DrumPattern::maxTracks), leftOut);
        host_.showFailure(text);
    }
}

// ---- Sequencer undo -------------------------------------------------------

SequencerState DrumsCoordinator::sequencerState() const {
    const DrumState& drums = host_.drums();
    // The patterns are taken as shared ones, so noting the state before and after each edit copies
    // no tracks.
    return SequencerState{drums.sharedPattern(), host_.melodyState().sharedPattern(), drums.session().document.presetID,
                          host_.project().bpm};
}

void DrumsCoordinator::beginSequencerEdit(const std::string& name) {
    host_.sequencerRecorder().begin(name, sequencerState());
}

void DrumsCoordinator::finishSequencerEdit() {
    auto edit = host_.sequencerRecorder().end(sequencerState());
    // The recorder hands back nothing when there is no edit to keep, and then no undo step is
    // made.
    if (!edit) return;
    // Undo and redo share the one edit: each state in it is a whole pattern
    // and melody, so copies of it would cost more than the edit itself. The
    // step keeps it with what the actions need, in one allocation; the
    // actions only point at it, so they allocate nothing of their own.
    struct Recorded {
        SequencerEdit edit;
        // The actions run long after this call: they reach the coordinator
        // only while the model that owns it lives.
        std::weak_ptr<void> lifetime;
        DrumsCoordinator* drums;

        void apply(bool undo) const {
            if (lifetime.expired()) return;
            // The edit is given the state at the moment the action runs, not the one noted when it
            // was recorded.
            const SequencerState now = drums->sequencerState();
            drums->applySequencerState(undo ? edit.undone(now) : edit.redone(now));
        }
    };
    const auto recorded = std::make_shared<const Recorded>(Recorded{std::move(*edit), host_.lifetime(), this});
    const Recorded* held = recorded.get();
    // The step's last member owns the recorded edit. The two actions hold a bare pointer to it,
    // which would dangle if the step did not keep it.
    host_.record(UndoStep{held->edit.name, [held] { held->apply(true); }, [held] { held->apply(false); }, recorded});
}

void DrumsCoordinator::beginSequencerGesture(const std::string& name) {
    bool& open = host_.sequencerGestureOpen();
    // A gesture still open when the next one begins is finished first, so its changes become a
    // step of their own and do not run into the new one.
    if (open) {
        open = false;
        finishSequencerEdit();
    }
    open = true;
    beginSequencerEdit(name);
}

void DrumsCoordinator::endSequencerGesture() {
    bool& open = host_.sequencerGestureOpen();
    // Ending without an open gesture does nothing, so a second call is harmless.
    if (!open) return;
    open = false;
    finishSequencerEdit();
}

// Runs for undo and redo, and so neither begins nor finishes an edit. It makes the changes
// directly, which keeps a step taken back from being recorded as a new one.
void DrumsCoordinator::applySequencerState(const SequencerState& state) {
    DrumState& drums = host_.drums();
    MelodyState& melody = host_.melodyState();
    // Both comparisons are made before anything changes, as the note selection and the panels at
    // the end still depend on them.
    const bool drumsDiffer = state.drums != drums.sharedPattern();
    const bool melodyDiffers = state.melody != melody.sharedPattern();
    if (drumsDiffer) {
        drums.changePattern(*state.drums);
        pushDrumPattern();
        updateDrumTracks();
        host_.storeDrumPatternSoon();
    }
    if (melodyDiffers) {
        melody.changePattern(*state.melody);
        host_.pushMelodyPattern();
        host_.storeMelodyPatternSoon();
    }
    // The groove is looked up again because its preset may be gone by now. An id that finds no
    // preset is stored as no groove.
    const auto groove = DrumPreset::preset(state.grooveID, drums.userPresets());
    const std::optional<std::string> grooveID = groove ? std::optional<std::string>(groove->id) : std::nullopt;
    if (grooveID != drums.session().document.presetID) {
        drums.updateSession([&](DrumSession& session) { session.document.presetID = grooveID; });
        host_.storeDrumPatternSoon();
    }
    if (state.tempo != host_.project().bpm) {
        // Only the tempo is replaced in the copy, so the project's other settings stay as they are
        // now, whatever they were at the time of the edit.
        ProjectSettings project = host_.project();
        project.bpm = state.tempo;
        host_.setProject(std::move(project));
    }
    if (melodyDiffers) {
        const auto& tracks = melody.pattern().tracks;
        const auto& selected = melody.session().selectedTrack;
        bool known = false;
        for (const auto& track : tracks) known = known || (selected && track.id == *selected);
        // The selected track may not exist in the restored melody. With tracks a and b and a
        // selection of c, the selection moves to a; without tracks it becomes none.
        if (!known) {
            const std::optional<std::string> first =
                tracks.empty() ? std::nullopt : std::optional<std::string>(tracks.front().id);
            melody.updateSession([&](MelodySession& session) { session.selectedTrack = first; });
        }
        const auto& shown = melody.session().selectedTrack;
        // Only notes that are selected now and still exist on the shown track stay selected.
        // Without a shown track the selection ends up empty.
        std::set<std::string> kept;
        for (const auto& track : tracks) {
            if (!shown || track.id != *shown) continue;
            for (const auto& note : track.notes)
                if (melody.selectedNotes().contains(note.id)) kept.insert(note.id);
        }
        melody.setSelectedNotes(std::move(kept));
    }
    // A panel opens only when its own part changed and has tracks to show, so going back to an
    // empty pattern opens none.
    if (drumsDiffer && !drums.pattern().tracks.empty()) openDrums();
    if (melodyDiffers && !melody.pattern().tracks.empty()) host_.openMelody();
}

}  // namespace velk
