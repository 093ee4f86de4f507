#pragma once

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class DrumsCoordinator;
class PlaybackStore;
class SequencerEditRecorder;

// What the melody's edits need of the rest of the application model beside
// the sound areas' shared members.
class MelodyHost : public SoundHost {
public:
    // The engine both sequencers play on, their sounds and the sequencer's
    // undoable edit levels.
    virtual DrumsCoordinator& drumEdits() = 0;
    virtual PlaybackStore& playbackStore() = 0;
    virtual void recordSequencerPlays() = 0;
    virtual void storeMelodyPatternSoon() = 0;
    // Closes the effects drawer (it may stay open while it asks where to bounce).
    virtual void closeEffects() = 0;
    virtual bool isSnapshotRun() const = 0;
    // The open sequencer edit, which the piano roll's gestures rename.
    virtual SequencerEditRecorder& sequencerRecorder() = 0;
};

}  // namespace velk
