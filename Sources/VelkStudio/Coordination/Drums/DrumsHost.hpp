#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class AppModel;
class DrumMachineControls;
class PlaybackStore;
class SequencerEditRecorder;
struct SampleTrim;

// What the drum machine's wiring and the sequencer edits need of the rest of
// the application model beside the sound areas' shared members.
class DrumsHost : public SoundHost {
public:
    // The one engine of drums and melody, none until first made.
    virtual DrumMachineControls* drumMachine() = 0;
    // Makes the engine (its step and running reports reach the model on the
    // main queue) and keeps it for the run.
    virtual DrumMachineControls& makeDrumMachine() = 0;
    virtual float volume() const = 0;
    virtual void setProject(ProjectSettings project) = 0;
    virtual PlaybackStore& playbackStore() = 0;
    virtual void recordSequencerPlays() = 0;
    // Closes the effects drawer (it may stay open while it asks where to bounce).
    virtual void closeEffects() = 0;

    // The open edit level and the gesture flag of the views' drags.
    virtual SequencerEditRecorder& sequencerRecorder() = 0;
    virtual bool& sequencerGestureOpen() = 0;

    // The documents' saving and the melody's wiring.
    virtual void storeDrumPatternSoon() = 0;
    virtual void storeMelodyPatternSoon() = 0;
    virtual void pushMelodyPattern() = 0;
    virtual void openMelody() = 0;
};

}  // namespace velk
