#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"

namespace velk {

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
        // The parameter hides the member of the same name, hence `this->`. A later observer
        // replaces the earlier one.
        this->observer = std::move(observer);
        calls.push_back("setStateObserver");
    }
    void play(const Request& request, SamplePlayer::Completion completion) override {
        requests.push_back(request);
        // Pushed together with the request, so the completion at an index belongs to the request
        // at the same index.
        completions.push_back(std::move(completion));
        // A request with a region is logged under its own name, so the order in `calls` tells the
        // two kinds of playback apart.
        calls.push_back(request.region ? "playRegion" : "play");
    }
    void stop(bool fade) override {
        stops.push_back(fade);
        calls.push_back("stop");
    }
    // Returns the one scripted buffer whatever the path, and leaves no entry in `calls`.
    AudioBufferCache::Buffer cachedBuffer(const std::filesystem::path&) override { return buffer; }
    // Tells the observer, as the player does after every change.
    void report(const PlaybackState& state) const {
        if (observer) observer(state);
    }
    std::vector<float> volumes;
    std::vector<bool> loops;
    std::vector<std::string> calls;
    std::vector<Request> requests;
    std::vector<SamplePlayer::Completion> completions;
    std::vector<bool> stops;
    AudioBufferCache::Buffer buffer;
    StateObserver observer;
};

// `calls` holds starts, stops and updates in order. Volume, tempo and auditions go to separate
// lists, so their order relative to those calls is not kept.
class RecordingDrumMachine final : public DrumMachineControls {
public:
    void setVolume(float volume) override { volumes.push_back(volume); }
    void setTempo(double bpm) override { tempos.push_back(bpm); }
    void start() override { calls.push_back("start"); }
    void stop() override { calls.push_back("stop"); }
    // The pattern itself is dropped; only the sources are kept, in a list apart from the melody's.
    void update(const DrumPattern&, const Sources& sources) override {
        calls.push_back("update pattern");
        drumSources.push_back(sources);
    }
    void update(const MelodyPattern&, const Sources& sources) override {
        calls.push_back("update melody");
        melodySources.push_back(sources);
    }
    void audition(const std::string& track, std::int64_t pitch, double seconds) override {
        auditions.push_back({track, pitch, seconds});
    }
    struct Audition {
        std::string track;
        std::int64_t pitch = 0;
        double seconds = 0;
        bool operator==(const Audition&) const = default;
    };
    std::vector<float> volumes;
    std::vector<double> tempos;
    std::vector<std::string> calls;
    std::vector<Sources> drumSources;
    std::vector<Sources> melodySources;
    std::vector<Audition> auditions;
};

}  // namespace velk
