/*
 * Brings a MIDI file into the drum pattern or the melody. The file is read on a background task
 * and the result is posted to the main queue, where a token decides whether it still counts before
 * anything is applied. Each apply method builds a new pattern from the song and the current state,
 * then changes pattern and tempo between the begin and finish of one sequencer edit, so a single
 * undo takes back both. Selection, panels and messages stay outside that edit.
 */
#include "VelkStudio/Coordination/Drums/MidiImportCoordinator.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/MIDI/DrumImport.hpp"
#include "VelkCore/Features/Music/MIDI/MelodyImport.hpp"
#include "VelkCore/Features/Music/MIDI/MidiFile.hpp"
#include "VelkCore/Features/Music/MIDI/MidiText.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/FileProblemText.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/MidiImportHost.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"

namespace velk {

namespace {

// A read song, or the sentence of why it could not be read.
struct MidiReading {
    std::optional<MidiSong> song;
    std::string problem;
};

MidiReading readMidi(const std::filesystem::path& file, bool forDrums) {
    MidiReading reading;
    try {
        reading.song = forDrums ? DrumImport::read(file) : MidiFile::readSong(file, MidiFile::maxBytes, true);
    } catch (const PosixError& error) {
        // The system's own text names the call; the user is told why in words.
        reading.problem = FileProblemText::reading(error.code());
    } catch (const Error& error) {
        // MidiError names what the file is.
        reading.problem = error.what();
        // importMidi() sets this text into a longer sentence, so an error without words of its own
        // still needs some.
        if (reading.problem.empty()) reading.problem = "It could not be read.";
    }
    return reading;
}

}  // namespace

std::string MidiImportCoordinator::tempoText(double bpm) {
    // Wholeness is tested on the exact value, not the printed one: 120 gives "120", while 120.04
    // gives "120.0".
    return NumberText::fixed(bpm, std::floor(bpm) == bpm ? 0 : 1);
}

void MidiImportCoordinator::chooseMidiFile(bool forDrums) {
    const std::string_view key = forDrums ? drumTempoKey : melodyTempoKey;
    Preferences& defaults = host_.preferences();
    const MidiFilePanel panel{"Open", std::string(forDrums ? drumMessage : melodyMessage), std::string(tempoCheckbox),
                              defaults.boolValue(key).value_or(true)};
    const std::optional<MidiFileChoice> choice = host_.platform().runMidiFilePanel(panel);
    if (!choice) return;
    // Stored before the file is read, so the checkbox is remembered even when the import then
    // fails.
    defaults.set(key, choice->checked);
    importMidi(choice->file, choice->checked, forDrums);
}

void MidiImportCoordinator::importMidi(const std::filesystem::path& file, bool setTempo, bool forDrums) {
    if (importTask_) importTask_->cancel();
    // Cancelling is not enough, as a result already posted is past the task's own check. If import
    // 1 has posted when import 2 raises the token to 2, the result of 1 finds 1 != 2 and is
    // dropped.
    const std::int64_t mine = ++importToken_;
    const std::weak_ptr<void> lifetime = host_.lifetime();
    MainQueue& queue = host_.queue();
    // The background part works on its own copies. `this` is touched only on the main queue, once
    // the lifetime is locked. The queue is captured by reference and must outlive the task.
    importTask_ = TaskHandle::run([this, lifetime, &queue, file, setTempo, forDrums, mine](const TaskHandle& handle) {
        MidiReading reading = readMidi(file, forDrums);
        if (handle.isCancelled()) return;
        queue.post([this, lifetime, file, setTempo, forDrums, mine, reading = std::move(reading)] {
            // Held until the end of this body, so what it tracks cannot go away while the song is
            // applied.
            const auto alive = lifetime.lock();
            // A newer import replaced this one.
            if (!alive || importToken_ != mine) return;
            // Cleared before either outcome, so isImporting() is false by the time a failure is
            // shown or the song is applied. A replaced import returns above and leaves the newer
            // task in place.
            importTask_.reset();
            const std::string name = file.filename().string();
            if (!reading.song) {
                host_.showFailure(MidiText::filled("Could not open %@. %@ The file was not changed.",
                                                   {name, reading.problem}));
                return;
            }
            if (forDrums)
                applyDrumMidi(*reading.song, name, setTempo);
            else
                applyMidi(*reading.song, name, setTempo);
        });
    });
    host_.holdStoreTask(*importTask_);
}

bool MidiImportCoordinator::isImporting() const { return importTask_.has_value(); }

void MidiImportCoordinator::showTempo(const MidiSong& song, const std::string& name) {
    if (!song.bpm) {
        host_.setStatusMessage(MidiText::filled("%@ names no tempo, so the project tempo is unchanged", {name}));
        return;
    }
    host_.setStatusMessage(MidiText::filled("Project tempo set to %@ BPM from %@", {tempoText(*song.bpm), name}));
}

void MidiImportCoordinator::setTempo(const MidiSong& song) {
    if (!song.bpm) return;
    // A copy with one field changed, so the other project settings are kept.
    ProjectSettings project = host_.project();
    project.bpm = *song.bpm;
    host_.setProject(std::move(project));
}

void MidiImportCoordinator::applyMidi(const MidiSong& song, const std::string& name, bool setTempo) {
    // Leaves before anything is changed: a file without notes does not set the tempo either, even
    // with the checkbox on.
    if (song.tracks.empty()) {
        host_.showFailure(MidiText::filled("%@ has no notes.", {name}));
        return;
    }
    if (setTempo) showTempo(song, name);
    MelodyCoordinator& melody = host_.melody();
    MelodyState& state = host_.melodyState();
    std::optional<std::int64_t> sound;
    std::int64_t root = MelodyTrack::defaultRoot;
    // A selected sample counts only while the table has it. Otherwise the import is given no sound
    // and the default root.
    if (const auto focused = host_.selectedID(); focused && host_.samples()[*focused]) {
        sound = *focused;
        root = melody.rootNote(*focused);
    }
    MelodyImportResult imported = MelodyImport::pattern(song.tracks, sound, state.pattern().bars, root);
    // The sounds the melody had stay with their positions.
    const auto& current = state.pattern().tracks;
    // `current` refers into the state, so it is read here, before changePattern() replaces the
    // pattern. With three imported tracks and two current ones, tracks 0 and 1 can take over a
    // sound and its root note, and track 2 keeps what the import gave it.
    for (std::size_t i = 0; i < imported.pattern.tracks.size() && i < current.size(); ++i) {
        if (!current[i].sampleID) continue;
        imported.pattern.tracks[i].sampleID = current[i].sampleID;
        imported.pattern.tracks[i].rootNote = current[i].rootNote;
    }
    DrumsCoordinator& drums = host_.drumEdits();
    drums.beginSequencerEdit("Open MIDI File");
    // An equal pattern is neither sent nor saved, but the tempo, selection and panel below are
    // still handled.
    if (imported.pattern != state.pattern()) {
        state.changePattern(imported.pattern);
        melody.pushMelodyPattern();
        host_.documents().storeMelodyPatternSoon();
    }
    // Inside the edit, so undo restores the earlier tempo together with the notes.
    if (setTempo) this->setTempo(song);
    drums.finishSequencerEdit();
    const auto& tracks = state.pattern().tracks;
    // Taken from the state after the change and copied, so the selection names a track of the new
    // pattern, or none when it is empty.
    const std::optional<std::string> first = tracks.empty() ? std::nullopt : std::optional(tracks.front().id);
    state.updateSession([&](MelodySession& session) { session.selectedTrack = first; });
    state.setSelectedNotes({});
    melody.openMelody();
    if (imported.notice) host_.showFailure(*imported.notice);
}

void MidiImportCoordinator::applyDrumMidi(const MidiSong& song, const std::string& name, bool setTempo) {
    if (song.tracks.empty()) {
        host_.showFailure(MidiText::filled("%@ has no notes.", {name}));
        return;
    }
    DrumState& state = host_.drums();
    const DrumImportResult imported = DrumImport::pattern(song.tracks, state.pattern(), host_.selectedID());
    DrumsCoordinator& drums = host_.drumEdits();
    // Stopped before the edit, so the rows are not swapped in the middle of playing.
    drums.stopDrumMachine();
    drums.beginSequencerEdit("Open Drum MIDI File");
    if (imported.pattern != state.pattern()) {
        state.changePattern(imported.pattern);
        drums.pushDrumPattern();
        drums.updateDrumTracks();
        host_.documents().storeDrumPatternSoon();
    }
    // Checked even when the pattern came out equal. It is inside the edit, so undo brings the
    // groove back, and the document is written at once instead of after the usual delay.
    if (state.session().document.presetID) {
        // An imported rhythm follows no groove.
        state.updateSession([](DrumSession& session) { session.document.presetID.reset(); });
        host_.documents().storeDrumPattern();
    }
    if (setTempo) this->setTempo(song);
    drums.finishSequencerEdit();
    // The bar and step shown until now belonged to the earlier pattern.
    state.showBar(0);
    host_.playbackStore().clearDrumStep();
    // This can be refused while the effects workbench will not close; the import stands either
    // way.
    drums.openDrums();
    if (setTempo) showTempo(song, name);
    // A notice does not mean failure: the pattern is already in place when it is shown.
    if (imported.notice) host_.showFailure(*imported.notice);
}

}  // namespace velk
