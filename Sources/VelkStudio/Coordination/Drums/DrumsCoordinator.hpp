#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Sequencing/SequencerUndo.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class DrumMachineControls;
class DrumsHost;
struct DrumPattern;
struct SampleSource;

// The drum side of the sequencer: the engine made on first use and fed the
// pattern with its sounds, the drum panel, the undoable drum edits, and the
// sequencer's undo steps, each restoring only the parts it changed.
class DrumsCoordinator {
public:
    static constexpr double defaultTempo = 120;
    static constexpr std::string_view leftOutMessage = "The drum machine holds %lld sounds. %lld were left out.";

    explicit DrumsCoordinator(DrumsHost& host) : host_(host) {}
    DrumsCoordinator(const DrumsCoordinator&) = delete;
    DrumsCoordinator& operator=(const DrumsCoordinator&) = delete;

    // The engine, made first when there is none.
    DrumMachineControls& drumMachine();
    // The engine once made, else none (playback only follows it).
    DrumMachineControls* madeDrumMachine() const;
    // The sounds of these samples as the engine plays them: each library
    // record's file with the editor's trim fitted to it; a sample not in the
    // table has none.
    std::map<std::int64_t, SampleSource> soundSources(std::span<const std::int64_t> ids) const;
    void pushDrumPattern();
    void updateDrumTracks();
    void toggleDrumPlayback();
    void stopDrumMachine();
    // False while the effects workbench will not close.
    bool openDrums();
    void setDrumsOpen(bool open);
    // The panel's close button: closed and kept closed under "drum.open",
    // then the engine (made first when there is none) stopped.
    void closeDrumPanel();

    void toggleDrumStep(std::string_view track, std::int64_t step);
    void toggleDrumMute(std::string_view track);
    void toggleDrumSolo(std::string_view track);
    void setDrumVolume(std::string_view track, float volume);
    void removeDrumTrack(std::string_view id);
    void setDrumBars(std::int64_t bars);
    void clearDrumSteps();
    void removeAllDrumTracks();
    void setDrumSwing(double swing, const std::string& name);
    // Appends (or inserts from `at`, in order) the samples not already on a
    // track; reports the sounds a full pattern left out; opens the panel.
    void addToDrums(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> at);

    // ---- Sequencer undo -------------------------------------------------
    SequencerState sequencerState() const;
    // Opens one level; the outermost names the step and keeps the state before.
    void beginSequencerEdit(const std::string& name);
    // Closes one level; the outermost records a step when something changed.
    void finishSequencerEdit();
    // A drag's level, closing first one whose end never came.
    void beginSequencerGesture(const std::string& name);
    // The views' end of a drag: only when its gesture is still open.
    void endSequencerGesture();
    // Puts a state back into drums, melody, groove and tempo.
    void applySequencerState(const SequencerState& state);

    // Replaces the pattern, sends it, renumbers and saves it soon; nothing
    // when it is equal.
    void applyDrumPattern(DrumPattern pattern);

private:
    template <class Change>
    void editPattern(const std::string& name, Change&& change);
    void addDrumTracks(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> at);

    DrumsHost& host_;
};

VELK_AREA(DrumsCoordinator);

}  // namespace velk
