#pragma once

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class DrumState;
class EditorState;
class EffectsControls;
class MelodyState;
class SamplePlayerControls;
struct ProjectSettings;

// What the areas that work with sound take from the model beside
// ModelHost: the outputs, the project they play in, the editor's state and
// the sequencers.
class SoundHost : public ModelHost {
public:
    // The sample player and the effect chain's workbench.
    virtual SamplePlayerControls& player() = 0;
    virtual EffectsControls& effects() = 0;
    // The project's tempo and key.
    virtual const ProjectSettings& project() const = 0;
    // The editor: trims, cues, pictures and the drawer.
    virtual EditorState& editorState() = 0;
    // The drum machine's and the melody's state.
    virtual DrumState& drums() = 0;
    virtual MelodyState& melodyState() = 0;
};

}  // namespace velk
