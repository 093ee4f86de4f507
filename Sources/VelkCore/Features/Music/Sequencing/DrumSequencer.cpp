/*
 * Holds the timing arithmetic for swung steps, the clock that turns patterns into timed events,
 * and the play state shown by the views. Each advance() emits the steps due before its horizon,
 * and the next call goes on from the stored time and tick. Drums and melody share that tick, each
 * wrapping it at its own pattern length.
 */
#include "VelkCore/Features/Music/Sequencing/DrumSequencer.hpp"

#include <cmath>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"

namespace velk {

namespace DrumTiming {

// At 120 BPM a step lasts 60 / 120 * 0.25 = 0.125 s. NaN needs its own test because `bpm < 20` is
// false for it.
double stepDuration(double bpm) {
    const double tempo = (std::isnan(bpm) || bpm < 20) ? 20.0 : bpm;
    return 60.0 / tempo * 0.25;
}

// 50 % gives 0, 75 % gives 0.5; swingPercent() is the inverse.
double swing(double percent) { return (percent - 50) / 50; }

double swingPercent(double swing) { return swing * 50 + 50; }

double offsetOfStep(std::int64_t step, double bpm, double swing) {
    const double sd = stepDuration(bpm);
    double offset = sd * static_cast<double>(step);
    // At 120 BPM with swing 0.5, step 3 starts at 0.375 + 0.0625 = 0.4375 s; even steps stay on
    // the straight grid.
    if (step > 0 && (step & 1) == 1) offset += swing * sd;
    return offset;
}

double intervalAfterStep(std::int64_t step, double bpm, double swing) {
    const double sd = stepDuration(bpm);
    return (step & 1) == 0 ? sd + swing * sd : sd - swing * sd;
}

double offsetOfPosition(double position, double bpm, double swing) {
    // The upper bound is 2^63, from which the cast to int64 below would be undefined.
    if (std::isnan(position) || std::isinf(position) || position < 0 || position >= 9223372036854775808.0) return 0;
    const double whole = std::floor(position);
    const auto step = static_cast<std::int64_t>(whole);
    return offsetOfStep(step, bpm, swing) + (position - whole) * intervalAfterStep(step, bpm, swing);
}

}  // namespace DrumTiming

// Both patterns need at least one bar, as their lengths are divisors below.
const std::vector<DrumEvent>& DrumSequencer::advance(double now, double lookahead, double bpm,
                                                     const DrumPattern& pattern, const MelodyPattern& melody) {
    // With now = 10, a next step due at 9.9 moves to 10.02 while one at 9.96 stays. The tick is
    // left alone, so the pattern resumes where it was.
    if (nextTime_ < now - 0.05) nextTime_ = now + 0.02;

    bool soloed = false;
    for (const auto& track : pattern.tracks) soloed = soloed || track.solo;
    for (const auto& track : melody.tracks) soloed = soloed || track.solo;

    drumLength_ = pattern.bars * SequencerGrid::stepsPerBar;
    const std::int64_t melodyLength = melody.bars * SequencerGrid::stepsPerBar;
    // Emptied into the spare events, whose lists keep their storage.
    while (!events_.empty()) {
        spare_.push_back(std::move(events_.back()));
        events_.pop_back();
    }

    const double end = now + lookahead;
    while (nextTime_ < end) {
        const std::int64_t drumStep = tick_ % drumLength_;
        indexHits(pattern.tracks, soloed);
        const std::int64_t melodyStep = tick_ % melodyLength;
        notesStartingAt(melodyStep, nextTime_, bpm, pattern.swing, melody, soloed);
        if (spare_.empty()) {
            events_.push_back(DrumEvent{nextTime_, drumStep, hits_, melodyHits_, melodyStep});
        } else {
            events_.push_back(std::move(spare_.back()));
            spare_.pop_back();
            DrumEvent& event = events_.back();
            event.time = nextTime_;
            event.step = drumStep;
            // Copied rather than moved, so the reused event and the scratch lists both keep their
            // storage.
            event.tracks.assign(hits_.begin(), hits_.end());
            event.notes.assign(melodyHits_.begin(), melodyHits_.end());
            event.melodyStep = melodyStep;
        }
        // Pattern lengths are multiples of 16, so wrapping keeps a step's parity and the
        // long-short swing order carries over the loop.
        nextTime_ += DrumTiming::intervalAfterStep(drumStep, bpm, pattern.swing);
        ++tick_;
    }
    return events_;
}

void DrumSequencer::indexHits(const std::vector<DrumTrack>& tracks, bool soloed) {
    hits_.clear();
    const std::int64_t drumStep = tick_ % drumLength_;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const DrumTrack& track = tracks[i];
        const DrumTrack::Hits& steps = track.hits();
        // A track with fewer steps than the pattern is silent past its end; the size test also
        // guards the index.
        if (drumStep < static_cast<std::int64_t>(steps.size()) && steps[static_cast<std::size_t>(drumStep)] &&
            !track.muted && (!soloed || track.solo))
            hits_.push_back(static_cast<std::int64_t>(i));
    }
}

void DrumSequencer::notesStartingAt(std::int64_t melodyStep, double stepTime, double bpm, double swing,
                                    const MelodyPattern& melody, bool soloed) {
    melodyHits_.clear();
    const double stepOffset = DrumTiming::offsetOfStep(melodyStep, bpm, swing);
    const auto low = static_cast<double>(melodyStep);
    for (std::size_t i = 0; i < melody.tracks.size(); ++i) {
        const MelodyTrack& track = melody.tracks[i];
        if (track.muted || (soloed && !track.solo)) continue;
        for (const MelodyNote& note : track.notes) {
            // Half-open, so a note at 3.5 belongs to step 3 and one at 4 to step 4, never to both.
            if (!(low <= note.start && note.start < low + 1)) continue;
            const double start = DrumTiming::offsetOfPosition(note.start, bpm, swing);
            const double end = DrumTiming::offsetOfPosition(note.start + note.length, bpm, swing);
            // The note's distance from its step is added to the step's clock time. At 120 BPM with
            // swing 0.5, a note at 2.5 in a step due at 10 s sounds at 10 + 0.34375 - 0.25 =
            // 10.09375 s.
            melodyHits_.push_back(NoteHit{static_cast<std::int64_t>(i), note.pitch, stepTime + start - stepOffset,
                                          end - start, note.velocity});
        }
    }
}

// Stopping also forgets both steps; a repeated "running" while playing keeps them.
void SequencerTransport::engineRunningChanged(bool running) {
    if (!running) {
        *this = stopped();
    } else if (!playing_) {
        *this = playing(std::nullopt, std::nullopt);
    }
}

bool SequencerTransport::drumStepped(std::int64_t step) {
    // A step reported after stopping is dropped, so it cannot light a stopped view.
    if (!playing_) return false;
    drumStep_ = step;
    return true;
}

bool SequencerTransport::melodyStepped(std::int64_t step) {
    if (!playing_) return false;
    melodyStep_ = step;
    return true;
}

void SequencerTransport::clearDrumStep() {
    if (playing_) drumStep_.reset();
}

}  // namespace velk
