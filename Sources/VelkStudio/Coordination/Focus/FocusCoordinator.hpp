#pragma once

#include <cstdint>
#include <optional>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Coordination/Focus/FocusHost.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

struct CuePoint;
struct SampleRecord;

// The focused sample: focusing it, its record, trim and sound edit, its
// waveform, its cues and the values derived from it. Main queue only.
class FocusCoordinator {
public:
    explicit FocusCoordinator(FocusHost& host) : host_(host) {}
    FocusCoordinator(const FocusCoordinator&) = delete;
    FocusCoordinator& operator=(const FocusCoordinator&) = delete;

    // Focuses `id` (none: nothing) and brings the editor, the sweep, the
    // similar sounds and, with `play` and autoplay, the sound up to date.
    void select(std::optional<std::int64_t> id, bool play, bool keepSweep, bool keepSelection);
    // Rereads the focused sample's cues and repairs its record's cue count.
    void reloadCues();

    // The focused sample's record; none without one.
    const SampleRecord* selectedRecord() const;
    // The focused sample's frames per second (44100 when unknown), its
    // length in seconds, and a cue's position in seconds.
    double nativeRate() const;
    double selectedDuration() const;
    double seconds(const CuePoint& cue) const;
    // Seconds times a rate as a frame, halves away from zero; none when the
    // product is not finite or does not fit 64 bits.
    static std::optional<std::int64_t> roundedFrame(double seconds, double rate);

    // A record's stored trim clamped to its length.
    std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const;
    // The sound edit of the focused sample, and giving it a new one (one
    // undo step, auditioned when asked).
    SampleEdit selectedEdit() const;
    void setEdit(const SampleEdit& edit, bool audition);
    // The focused sample's clamped trim as a kept range; none without one
    // or when it keeps the whole sound without a fade-out.
    std::optional<SampleTrim> selectedTrim() const;

private:
    void loadWaveform(const SampleRecord& record);

    FocusHost& host_;
};

VELK_AREA(FocusCoordinator);

}  // namespace velk
