#pragma once

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

// What the loop export needs of the application model beside SoundHost
// (the sequencers, the project and the stored trims). The model implements
// it (LoopExportLink.cpp); tests may give a double.
class LoopExportHost : public SoundHost {
public:
    // The output volume.
    virtual float volume() const = 0;
};

}  // namespace velk
