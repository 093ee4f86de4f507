#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"

namespace velk {

// What the model sets on the sample player (volume, looping, the observer of
// what plays); the focus and playback coordination hands it the real player.
class SamplePlayerControls {
public:
    using StateObserver = std::function<void(const PlaybackState&)>;
    virtual ~SamplePlayerControls() = default;
    virtual void setVolume(float volume) = 0;
    virtual void setLooping(bool looping) = 0;
    // The one observer told of every new playback state.
    virtual void setStateObserver(StateObserver observer) = 0;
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
    void setVolume(float volume) override {
        volumes.push_back(volume);
        calls.push_back("setVolume");
    }
    void setLooping(bool looping) override {
        loops.push_back(looping);
        calls.push_back("setLooping");
    }
    void setStateObserver(StateObserver observer) override {
        this->observer = std::move(observer);
        calls.push_back("setStateObserver");
    }
    // Tells the observer, as the player does after every change.
    void report(const PlaybackState& state) const {
        if (observer) observer(state);
    }
    std::vector<float> volumes;
    std::vector<bool> loops;
    std::vector<std::string> calls;
    StateObserver observer;
};

class RecordingDrumMachine final : public DrumMachine {
public:
    void setVolume(float volume) override { volumes.push_back(volume); }
    void setTempo(double bpm) override { tempos.push_back(bpm); }
    std::vector<float> volumes;
    std::vector<double> tempos;
};

}  // namespace velk
