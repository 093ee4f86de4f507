#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class MidiImportHost;
struct MidiSong;

// A Standard MIDI File into the drums (each track a row) or the melody (each
// track a melody track): the chooser with its tempo checkbox, the reading
// off the main queue, and the song applied as one undoable edit.
class MidiImportCoordinator {
public:
    // The chooser's checkbox, remembered per target; on until first written.
    static constexpr std::string_view drumTempoKey = "drum.midiSetsTempo";
    static constexpr std::string_view melodyTempoKey = "melody.midiSetsTempo";
    static constexpr std::string_view drumMessage =
        "Choose a MIDI file. Each track becomes a drum row, with note starts snapped to sixteenth steps. The file is "
        "only read, never changed.";
    static constexpr std::string_view melodyMessage =
        "Choose a MIDI file. Its notes become melody tracks. The file is only read, never changed.";
    static constexpr std::string_view tempoCheckbox = "Also set the project tempo to the tempo in the file";

    explicit MidiImportCoordinator(MidiImportHost& host) : host_(host) {}
    MidiImportCoordinator(const MidiImportCoordinator&) = delete;
    MidiImportCoordinator& operator=(const MidiImportCoordinator&) = delete;

    // Asks for a file; a cancelled chooser changes nothing, not even the
    // stored checkbox.
    void chooseMidiFile(bool forDrums);
    // Reads the file off the main queue; a newer import drops this one.
    void importMidi(const std::filesystem::path& file, bool setTempo, bool forDrums);
    void applyMidi(const MidiSong& song, const std::string& name, bool setTempo);
    void applyDrumMidi(const MidiSong& song, const std::string& name, bool setTempo);
    // An import is being read.
    bool isImporting() const;

    // "120" for a whole tempo, else one decimal ("97.5").
    static std::string tempoText(double bpm);

private:
    // The status line about the tempo.
    void showTempo(const MidiSong& song, const std::string& name);
    void setTempo(const MidiSong& song);

    MidiImportHost& host_;
    std::int64_t importToken_ = 0;
    Task importTask_;
};

VELK_AREA(MidiImportCoordinator);

}  // namespace velk
