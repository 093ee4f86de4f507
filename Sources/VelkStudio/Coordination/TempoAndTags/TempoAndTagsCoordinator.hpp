#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsHost.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

struct SampleRecord;

// User tempo and user tags of several samples, each change one named undo
// step, and the project matching the sequencers apply to a sound.
class TempoAndTagsCoordinator {
public:
    explicit TempoAndTagsCoordinator(TempoAndTagsHost& host) : host_(host) {}
    TempoAndTagsCoordinator(const TempoAndTagsCoordinator&) = delete;
    TempoAndTagsCoordinator& operator=(const TempoAndTagsCoordinator&) = delete;

    // The user tempo of several samples (none: the detected tempo), one step.
    void setBPM(const std::vector<std::int64_t>& ids, std::optional<double> bpm);
    // A user tag added to the samples that lack it (compared without case),
    // or removed from those that have it; one step each.
    void addTag(const std::string& text, const std::vector<std::int64_t>& ids);
    void removeTag(const std::string& text, const std::vector<std::int64_t>& ids);

    // How a preview of the sound follows the project: its speed (loops only,
    // with tempo matching on) and its transposition (with key matching on).
    struct PlaybackAdjustment {
        double rate = 1;
        double semitones = 0;
    };
    using Adjustment = PlaybackAdjustment;
    Adjustment adjustment(const SampleRecord& record) const;
    // Tell the drum machine and the melody that a sound they play changed.
    void pushDrumPattern() { host_.pushDrumPattern(); }
    void pushMelodyPattern() { host_.pushMelodyPattern(); }

private:
    // Database first, then memory, then one publication; false without a
    // store or when the write fails, which is shown.
    bool applyBPMs(const TempoAndTagsHost::TempoChanges& changes);
    // The stored name of the tag added or removed; none when nothing changed.
    std::optional<std::string> applyTag(const std::string& text, const std::vector<std::int64_t>& ids, bool add);

    TempoAndTagsHost& host_;
};

VELK_AREA(TempoAndTagsCoordinator);

}  // namespace velk
