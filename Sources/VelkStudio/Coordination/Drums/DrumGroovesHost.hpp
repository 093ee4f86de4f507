#pragma once

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class DrumsCoordinator;

// What the grooves need of the rest of the application model beside the
// sound areas' shared members.
class DrumGroovesHost : public SoundHost {
public:
    // The pattern's sending and the sequencer's undo levels.
    virtual DrumsCoordinator& drumEdits() = 0;
    // Writes the drum document now, or soon.
    virtual void storeDrumPattern() = 0;
    virtual void storeDrumPatternSoon() = 0;
    // The observed project: saved and heard by a running engine.
    virtual void setProject(ProjectSettings project) = 0;
};

}  // namespace velk
