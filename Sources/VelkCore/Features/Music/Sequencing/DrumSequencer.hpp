#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velk {

struct DrumPattern;
struct DrumTrack;
struct MelodyPattern;

// The grid the drums and the melody share: a step is a sixteenth note.
namespace SequencerGrid {
inline constexpr std::int64_t stepsPerBar = 16;
}

// Tempo and swing arithmetic shared by the sequencer, the loop export and the
// music views. Tempo is in beats per minute, floored at 20 (a tempo that is
// not a number counts as 20); swing is a signed fraction of one step that
// moves every odd step; results are in seconds.
namespace DrumTiming {
inline constexpr double defaultBPM = 120;

double stepDuration(double bpm);
// Between the fraction kept in the pattern and the percentage the user sees
// (50 % = straight).
double swing(double percent);
double swingPercent(double swing);
double offsetOfStep(std::int64_t step, double bpm, double swing);
double intervalAfterStep(std::int64_t step, double bpm, double swing);
// A position between steps is placed linearly between the swung start of its
// step and that of the next; a position that cannot be placed (negative,
// infinite, not a number, 2^63 or more) is at 0.
double offsetOfPosition(double position, double bpm, double swing);
}  // namespace DrumTiming

// One melody note to play, with its own swung start and length.
struct NoteHit {
    std::int64_t track = 0;  // index into the melody's tracks
    std::int64_t pitch = 0;
    double time = 0;      // seconds on the caller's clock
    double duration = 0;  // seconds
    float velocity = 0;

    bool operator==(const NoteHit&) const = default;
};

// One step to play.
struct DrumEvent {
    double time = 0;            // seconds on the caller's clock
    std::int64_t step = 0;      // drum step within the drum pattern
    std::vector<std::int64_t> tracks;  // sounding drum tracks, in track order
    std::vector<NoteHit> notes;        // melody notes starting within this step
    std::int64_t melodyStep = 0;

    bool operator==(const DrumEvent&) const = default;
};

// The sequencer's clock: one step counter drives the drums and the melody,
// with the drum pattern's tempo and swing, and one solo anywhere silences
// every unsoloed track of both. A plain value its owner copies in and out.
class DrumSequencer {
public:
    explicit DrumSequencer(double startTime = 0) : nextTime_(startTime) {}

    double nextTime() const { return nextTime_; }
    std::int64_t step() const { return tick_ % drumLength_; }

    // The events of every step that starts before now + lookahead, oldest
    // first. A caller more than 50 ms late is caught up 20 ms from now with
    // the step that was due rather than a burst of past steps. The returned
    // list is the sequencer's own and is reused by the next call; so are its
    // events' lists, so a steady run allocates nothing once they have grown.
    const std::vector<DrumEvent>& advance(double now, double lookahead, double bpm, const DrumPattern& pattern,
                                          const MelodyPattern& melody);

    // The clock and the last events; the storage kept for reuse is not compared.
    bool operator==(const DrumSequencer& other) const {
        return nextTime_ == other.nextTime_ && tick_ == other.tick_ && drumLength_ == other.drumLength_ &&
               events_ == other.events_ && hits_ == other.hits_ && melodyHits_ == other.melodyHits_;
    }

private:
    void indexHits(const std::vector<DrumTrack>& tracks, bool soloed);
    void notesStartingAt(std::int64_t melodyStep, double stepTime, double bpm, double swing,
                         const MelodyPattern& melody, bool soloed);

    double nextTime_ = 0;
    std::int64_t tick_ = 0;
    std::int64_t drumLength_ = SequencerGrid::stepsPerBar;
    std::vector<DrumEvent> events_;
    std::vector<std::int64_t> hits_;
    std::vector<NoteHit> melodyHits_;
    // Events of earlier calls beyond this call's count, their lists kept.
    std::vector<DrumEvent> spare_;
};

// The sequencer's play state as the views light it: playing with the drum
// and melody steps last reported (none until the first), or stopped.
class SequencerTransport {
public:
    SequencerTransport() = default;
    static SequencerTransport stopped() { return {}; }
    static SequencerTransport playing(std::optional<std::int64_t> drumStep, std::optional<std::int64_t> melodyStep) {
        SequencerTransport transport;
        transport.playing_ = true;
        transport.drumStep_ = drumStep;
        transport.melodyStep_ = melodyStep;
        return transport;
    }

    void engineRunningChanged(bool running);
    // True when playing and the step was taken.
    bool drumStepped(std::int64_t step);
    bool melodyStepped(std::int64_t step);
    void clearDrumStep();

    bool isPlaying() const { return playing_; }
    std::optional<std::int64_t> drumStep() const { return drumStep_; }
    std::optional<std::int64_t> melodyStep() const { return melodyStep_; }

    bool operator==(const SequencerTransport&) const = default;

private:
    bool playing_ = false;
    std::optional<std::int64_t> drumStep_;
    std::optional<std::int64_t> melodyStep_;
};

}  // namespace velk
