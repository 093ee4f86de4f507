#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Coordination/Core/SoundHost.hpp"
#include "VelkStudio/Coordination/LibraryRecords.hpp"

namespace velk {

class PlaybackStore;
class TempoAndTagsCoordinator;
struct PlaybackState;
struct SampleRecord;

// What the effects drawer's audition needs of the application model. The
// model implements it; tests may give a double.
class EffectsAuditionHost : public SoundHost {
public:
    // A screenshot or fuzz run, which keeps the melody's stored state.
    virtual bool isSnapshotRun() const = 0;
    // The library's own records, which a bounce must not overwrite.
    virtual LibraryRecords libraryRecords() const = 0;
    // The list's action targets (the joins decide them).
    virtual std::vector<std::int64_t> joinActionTargets() const = 0;
    // The editor's picture of the edited sound.
    virtual void refreshEditedPicture() = 0;

    // Playback: the player's published state, the mode and the heard
    // check's sibling, the audition of a library sample.
    virtual void setPlayback(PlaybackState state) = 0;
    virtual PlaybackStore& playbackStore() = 0;
    virtual bool fileIsReadable(const SampleRecord& record) = 0;
    virtual void playSample(const SampleRecord& record, double from, bool fullFile, bool countsAsPlay,
                            double tailSeconds) = 0;
    virtual float volume() const = 0;
    virtual std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const = 0;
    virtual TempoAndTagsCoordinator& tempoAndTags() = 0;
};

}  // namespace velk
