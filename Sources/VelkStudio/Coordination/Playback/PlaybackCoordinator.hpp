#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class PlaybackHost;
class Preferences;
struct SampleRecord;

// Every audition of a library sample, previews, the start marker, grabs, the
// output volume, the project, the play mode and the play history: a sound
// counts as played once it stayed audible for half its real playing time, at
// most one second; sequencer sounds once per run.
class PlaybackCoordinator {
public:
    // `now`: seconds since 1970 for grabs and plays; `uptime`: seconds on a
    // steady clock for heard checks; none: the system's clocks.
    PlaybackCoordinator(PlaybackHost& host, std::function<double()> now, std::function<double()> uptime);
    PlaybackCoordinator(const PlaybackCoordinator&) = delete;
    PlaybackCoordinator& operator=(const PlaybackCoordinator&) = delete;

    // Settings key of the output volume.
    static constexpr std::string_view volumeKey = "drum.volume";
    // The stored output volume: 0.9 when absent, not a number or not
    // finite; clamped to 0...1.
    static float savedVolume(const Preferences& preferences);

    VELK_OBSERVED_LIST()
    // What the player reports (auditions through the effects are left out).
    VELK_OBSERVED_FIELD(PlaybackState, playback, setPlayback)
    VELK_OBSERVED_FIELD(bool, autoplay, setAutoplay)
    VELK_OBSERVED_FIELD(bool, hoverPlay, setHoverPlay)
    // The map row under the pointer.
    VELK_OBSERVED_FIELD(std::optional<std::int64_t>, hoverRow, setHoverRow)

    // Output volume of the player, the effects preview and the drum machine.
    // Every assignment reaches all three and is stored, equal or not.
    float volume() const { return volume_.get(); }
    const Observed<float>& volumeObserved() const { return volume_; }
    void setVolume(float volume);
    // The sequencers' project. Every assignment is stored; a changed tempo
    // reaches the drum machine (120 without one).
    const ProjectSettings& project() const { return project_.get(); }
    const Observed<ProjectSettings>& projectObserved() const { return project_; }
    void setProject(ProjectSettings project);
    // Writes `project` to the settings.
    // Read once at start-up; a stored tempo not above 0 is none, and loudness
    // matching is on until turned off.
    void loadProjectSettings();
    void saveProjectSettings();

    // Every audition of a library sample.
    void playSample(const SampleRecord& record, double from, bool fullFile, bool countsAsPlay, double tailSeconds);
    // start...end (none: the end of the file) with the record's edit.
    void playRegion(const SampleRecord& record, double start, std::optional<double> end, double fadeOut,
                    std::optional<double> startAt, double tailSeconds);
    // A missing or unreadable file shows its sentence and answers false.
    bool fileIsReadable(const SampleRecord& record);
    // Shows a failed start of `record` on the main queue.
    SamplePlayer::Completion playCompletion(const SampleRecord& record);
    void togglePlayback();
    void placeStartMarker(double seconds);
    void startPreview();
    // The map row under the pointer; rows outside the snapshot are ignored.
    void previewRow(std::optional<std::int64_t> row);
    // A drag of a sample out of the application began.
    void registerGrab(std::int64_t id);
    // Samples dragged out of the list: each counts as a grab unless grabbed
    // within the last second, all written in one transaction and shown once.
    void registerGrabs(const std::vector<std::int64_t>& ids);
    // The seconds that will sound when playing from `from`.
    double soundingSeconds(const SampleRecord& record, double from, bool fullFile) const;

    // Play mode and history.
    PlaybackMode playbackMode() const;
    // The loop toggle: the mode now and for the next start; leaving the loop
    // stops what loops.
    void setPlaybackMode(PlaybackMode mode);
    // Starts the heard check of a sound just started: `playedSeconds` of
    // source material at `rate`. The audition paths call it.
    void scheduleHeard(std::int64_t id, double playedSeconds, double rate);
    // Counts one play of a library sample at `date` (seconds since 1970).
    void recordPlay(std::int64_t id, double date);
    void recordSequencerPlays();
    void sequencerStopped();
    // The drum machine's running callback.
    void sequencerRunningChanged(bool running);
    std::optional<double> selectedPlayhead(double date) const;
    // Seconds since 1970 (the clock given at start).
    double wallNow() const;

private:
    void confirmHeard(const HeardGate::Start& start);
    bool isAudible(std::int64_t id) const;
    double uptime() const;

    PlaybackHost& host_;
    std::function<double()> now_;
    std::function<double()> uptime_;
    Observed<float> volume_;
    [[no_unique_address]] ObservedList::Registration volumeEntry_{observedList_, "volume", volume_};
    Observed<ProjectSettings> project_;
    [[no_unique_address]] ObservedList::Registration projectEntry_{observedList_, "project", project_};
};

VELK_AREA(PlaybackCoordinator);

}  // namespace velk
