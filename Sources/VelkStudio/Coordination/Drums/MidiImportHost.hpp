#pragma once

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class DrumsCoordinator;
class MelodyCoordinator;
class PlaybackStore;
class SequencerDocumentsCoordinator;

// What importing a MIDI file needs of the rest of the application model
// beside the sound areas' shared members: the two sequencers, their saving,
// the transport and the project's tempo.
class MidiImportHost : public SoundHost {
public:
    virtual DrumsCoordinator& drumEdits() = 0;
    virtual MelodyCoordinator& melody() = 0;
    virtual SequencerDocumentsCoordinator& documents() = 0;
    virtual PlaybackStore& playbackStore() = 0;
    // Stores the settings and retunes the engine.
    virtual void setProject(ProjectSettings project) = 0;
};

}  // namespace velk
