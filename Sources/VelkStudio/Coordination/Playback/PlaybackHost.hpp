#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class AppServices;
class DrumMachineControls;
class PlaybackStore;
struct AnalysisSnapshot;
struct CuePoint;
struct LibraryEdit;
struct SampleRecord;
struct SampleTrim;

// What playback and the play history need of the application model. The
// model implements it; tests may give a double.
class PlaybackHost : public SoundHost {
public:
    // The drum machine (none without one).
    virtual DrumMachineControls* drumMachine() = 0;
    // The play mode, the heard gate and its timers, the sequencer ledger.
    virtual PlaybackStore& playbackStore() = 0;
    // The cue cycle and the grab memory.
    virtual AppServices& services() = 0;
    // Samples of connected drives: never counted.
    virtual bool isDriveSample(std::int64_t id) const = 0;
    virtual const std::set<std::int64_t>& unavailableRootIDs() const = 0;
    virtual std::shared_ptr<const AnalysisSnapshot> snapshot() const = 0;
    virtual void setErrorMessage(std::optional<std::string> message) = 0;
    virtual void setErrorDetail(std::optional<std::string> detail) = 0;

    // The focused sample: its frames per second and a cue in seconds.
    virtual double nativeRate() const = 0;
    virtual double seconds(const CuePoint& cue) const = 0;
    // Seconds times a rate as a frame; none when it does not fit.
    virtual std::optional<std::int64_t> roundedFrame(double seconds, double rate) const = 0;
    // A record's stored trim clamped to its length, and the focused one's.
    virtual std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const = 0;
    virtual std::optional<SampleTrim> selectedTrim() const = 0;
    // The project's tempo and key matching for a sound.
    struct Adjustment {
        double rate = 1;
        double semitones = 0;
    };
    virtual Adjustment adjustment(const SampleRecord& record) const = 0;
    // Sound goes through the effect chain, and an audition through it.
    virtual bool usesEffects() const = 0;
    virtual void auditionEffects(const SampleRecord& record, double from, bool fullFile) = 0;

    // One in-memory record changed, and what that forces on the lists.
    virtual void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) = 0;
    virtual void apply(const LibraryEdit& edit) = 0;
};

}  // namespace velk
