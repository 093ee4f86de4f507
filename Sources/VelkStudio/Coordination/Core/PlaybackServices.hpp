#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

struct DrumPattern;
struct MelodyPattern;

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

    // What an audition asks of the player: the whole file from a start, or
    // a region with fades, a start inside it and a sound edit.
    struct Request {
        std::int64_t sampleID = 0;
        std::filesystem::path url;
        bool region = false;
        double start = 0;  // the whole file's start second, or the region's start
        std::optional<double> end;
        double fadeIn = 0;
        double fadeOut = 0;
        std::optional<double> startAt;
        std::optional<SampleEdit> edit;
        double rate = 1;
        double pitchCents = 0;
        double gainDB = 0;
        double tailSeconds = 0;
        bool operator==(const Request&) const = default;
    };
    virtual void play(const Request& request, SamplePlayer::Completion completion) = 0;
    virtual void stop(bool fade) = 0;
    // A decoded copy of the file already in memory; none when not cached.
    virtual AudioBufferCache::Buffer cachedBuffer(const std::filesystem::path&) { return nullptr; }
};

// The real player behind the model's controls.
class LiveSamplePlayer final : public SamplePlayerControls {
public:
    explicit LiveSamplePlayer(SamplePlayer& player) : player_(player) {}
    void setVolume(float volume) override { player_.setVolume(volume); }
    void setLooping(bool looping) override { player_.setLooping(looping); }
    void setStateObserver(StateObserver observer) override { player_.setStateObserver(std::move(observer)); }
    void play(const Request& r, SamplePlayer::Completion completion) override {
        if (r.region)
            player_.playRegion(r.sampleID, r.url, r.start, r.end, r.fadeIn, r.fadeOut, r.startAt, r.edit, r.rate,
                               r.pitchCents, r.gainDB, r.tailSeconds, std::move(completion));
        else
            player_.play(r.sampleID, r.url, r.start, r.rate, r.pitchCents, r.gainDB, r.tailSeconds,
                         std::move(completion));
    }
    void stop(bool fade) override { player_.stop(fade); }
    AudioBufferCache::Buffer cachedBuffer(const std::filesystem::path& url) override {
        return player_.cachedBuffer(url);
    }

private:
    SamplePlayer& player_;
};

// What the model asks of the drum machine: tempo, volume, running, the
// patterns with their sounds (sample id to source) and auditions of one
// melody pitch. The application gives the live machine; tests a double.
class DrumMachineControls {
public:
    using Sources = std::map<std::int64_t, SampleSource>;
    virtual ~DrumMachineControls() = default;
    virtual void setTempo(double bpm) = 0;
    virtual void setVolume(float volume) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void update(const DrumPattern& pattern, const Sources& sources) = 0;
    virtual void update(const MelodyPattern& melody, const Sources& sources) = 0;
    // `track` is the melody track's id.
    virtual void audition(const std::string& track, std::int64_t pitch, double seconds) = 0;
};

}  // namespace velk
