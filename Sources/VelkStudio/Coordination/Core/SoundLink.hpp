#pragma once

// Included only by the model's own adaptor sources, as ModelLink.hpp.

#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace velk {

// The model's answers to SoundHost, for adaptors of hosts deriving from it.
template <class... Hosts>
class SoundLink : public ModelLink<Hosts...> {
public:
    using ModelLink<Hosts...>::ModelLink;

    SamplePlayerControls& player() override { return this->model_.player(); }
    EffectsControls& effects() override { return this->model_.effects(); }
    const ProjectSettings& project() const override { return area<PlaybackCoordinator>(this->model_).project(); }
    EditorState& editorState() override { return this->model_.editorState(); }
    DrumState& drums() override { return this->model_.drums(); }
    MelodyState& melodyState() override { return this->model_.melodyState(); }
};

}  // namespace velk
