#pragma once

#include <optional>
#include <vector>

namespace velk {

// What the model sets on the sample player (volume, looping); the focus and
// playback coordination hands it the real player.
class SamplePlayerControls {
public:
    virtual ~SamplePlayerControls() = default;
    virtual void setVolume(float volume) = 0;
    virtual void setLooping(bool looping) = 0;
};

// The drum machine as the model drives it; the sequencer subsystem provides
// the real one.
class DrumMachine {
public:
    virtual ~DrumMachine() = default;
    virtual void setVolume(float volume) = 0;
    virtual void setTempo(double bpm) = 0;
};

// Keep every call until the real players exist.
class RecordingSamplePlayer final : public SamplePlayerControls {
public:
    void setVolume(float volume) override { volumes.push_back(volume); }
    void setLooping(bool looping) override { loops.push_back(looping); }
    std::vector<float> volumes;
    std::vector<bool> loops;
};

class RecordingDrumMachine final : public DrumMachine {
public:
    void setVolume(float volume) override { volumes.push_back(volume); }
    void setTempo(double bpm) override { tempos.push_back(bpm); }
    std::vector<float> volumes;
    std::vector<double> tempos;
};

}  // namespace velk
