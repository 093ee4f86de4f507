#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class MelodyHost;
struct MelodyPattern;
struct MelodyTrack;

// The melody panel's, the track tabs' and the piano roll's edits of the
// four-track melody. Every change of the pattern is one undoable sequencer
// edit, sent to the engine and saved soon.
class MelodyCoordinator {
public:
    static constexpr double auditionSeconds = 1.5;
    static constexpr std::size_t auditionVoices = 4;
    static constexpr double newNoteLength = 2;
    static constexpr float newNoteVelocity = 0.8f;
    static constexpr std::string_view leftOutMessage = "The melody holds %lld sounds. %lld were left out.";
    static constexpr std::string_view fullMessage = "The melody is full: add a bar to make room for another note.";

    explicit MelodyCoordinator(MelodyHost& host) : host_(host) {}
    MelodyCoordinator(const MelodyCoordinator&) = delete;
    MelodyCoordinator& operator=(const MelodyCoordinator&) = delete;

    // Sends the melody with its sounds to the engine.
    void pushMelodyPattern();

    // Library samples as new tracks; the last track shows and the panel opens.
    void addToMelody(const std::vector<std::int64_t>& ids);
    void setMelodySample(std::string_view track, std::int64_t sampleID);
    void removeMelodyTrack(std::string_view id);
    void transposeSelectedMelodyNotes(std::int64_t semitones);
    void deleteSelectedMelodyNotes();
    void removeMelodyNote(std::string_view id);
    // A note after the one that ends last, selected and heard.
    void addMelodyNoteAfterLast();
    void clearMelodyNotes();
    void setMelodyBars(std::int64_t bars);
    void toggleMelodyMute(std::string_view track);
    void toggleMelodySolo(std::string_view track);
    void setMelodyVolume(std::string_view track, float volume);

    // The selected track, else the first; none without tracks.
    const MelodyTrack* currentMelodyTrack() const;
    // A tab's track becomes the one shown, with no notes selected; both in
    // place, so clicking the shown tab still clears the notes.
    void selectMelodyTrack(std::string_view id);
    void selectAllMelodyNotes();
    void toggleMelodyNoteSelection(const std::string& id);
    bool melodyHasNotes() const;
    // "No sound yet", "Missing sample", or the sample's name, marked when the
    // editor trims or edits it.
    std::string melodySampleName(const MelodyTrack& track) const;
    // The current track's sound at `pitch`, when it has one.
    void auditionMelodyKey(std::int64_t pitch);
    // The pitch a sample sounds unshifted: its detected pitch's note, else 60.
    std::int64_t rootNote(std::int64_t sampleID) const;

    // The piano roll's changes: the change applied to a copy of the pattern,
    // written, sent and saved soon only when it differs; and the name of the
    // gesture open, only while one is.
    void editMelodyFromRoll(const std::function<void(MelodyPattern&)>& change);
    void renameSequencerGesture(const std::string& name);
    void setMelodyNoteSelection(std::set<std::string> notes);

    // False while the effects workbench will not close.
    bool openMelody();
    void setMelodyOpen(bool open);

private:
    template <class Change>
    void editPattern(const std::string& name, Change&& change);
    // Writes, sends and saves a pattern that differs from the current one.
    void commit(MelodyPattern pattern);
    void auditionPitches(const std::string& track, std::vector<std::int64_t> pitches);

    MelodyHost& host_;
};

VELK_AREA(MelodyCoordinator);

}  // namespace velk
