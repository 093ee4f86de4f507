#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace velk {

// Playback, the editor and the sample's jobs, as the Sample menu reads them.
struct SampleMenuFacts {
    bool playing = false, loopMode = false;
    bool hasExampleSearcher = false;
    bool editorOpen = false, spectrogram = false;
    std::optional<std::string> editorTool;  // "trim", "cue" or "tag"
    bool canZoomIn = false, canZoomOut = false;
    bool hasEffectsTargets = false;
    std::size_t joinTargets = 0;
    bool joinRunning = false, canSplit = false;
    bool noiseJobsRunning = false;
    bool noiseModelNotOffered = false;  // this build cannot obtain the missing model
};

}  // namespace velk
