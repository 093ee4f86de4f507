#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"

namespace velk {

struct SampleEdit;

// What plays now, as the views and the play history see it. The default
// value is the idle state.
struct PlaybackState {
    struct Playing {
        std::int64_t sampleID = 0;
        double startedAt = 0;  // seconds on the player's clock
        bool operator==(const Playing&) const = default;
    };

    std::optional<Playing> playing;
    double startSeconds = 0;
    double duration = 0;
    double rate = 1;
    bool tracksPlayhead = true;
    bool looping = false;
    double loopFrom = 0;
    double loopGap = 0;

    bool operator==(const PlaybackState&) const = default;

    bool isAuditioning() const { return playing.has_value(); }
    std::optional<std::int64_t> playingSampleID() const {
        return playing ? std::optional(playing->sampleID) : std::nullopt;
    }
    bool isPlaying(std::optional<std::int64_t> id) const { return id && playing && playing->sampleID == *id; }
    // The source second heard at `date`; nothing when idle, untracked, past
    // the end or in the silence between loop passes.
    std::optional<double> playhead(double date) const;
};

enum class VoiceKind { free, playing, fading };

struct VoiceState {
    VoiceKind kind = VoiceKind::free;
    std::uint64_t token = 0;
    bool operator==(const VoiceState&) const = default;
};

// Which voice a new sound takes and which delayed steps still apply.
struct VoicePool {
    struct Claim {
        int index = 0;
        std::uint64_t token = 0;
        double fade = 0;
        bool ready = true;
    };

    explicit VoicePool(int voices) : states(std::size_t(std::max(voices, 1))) {}

    // The first free voice, ready at once; else the first fading one (or
    // voice 0), to be ramped down for 5 ms first.
    Claim claim();
    bool abandon(int index, std::uint64_t token);
    bool fadeEnded(int index, std::uint64_t token);
    void releaseAll();

    std::vector<VoiceState> states;
    std::uint64_t lastToken = 0;
};

// The audition engine: one sound at a time (whole files from the decoded
// cache, or regions with fades and an edit) on a few voices, at a rate, a
// pitch shift and a gain, once or looping with a gap. A new sound fades the
// old one out over 12 ms. Every change is reported to one observer. Lives
// on the main queue; decoding runs on the worker pool.
class SamplePlayer {
public:
    using Completion = std::function<void(std::exception_ptr)>;
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
    using Clock = std::function<double()>;

    static constexpr double regionMaxSeconds = 300;
    static constexpr std::int64_t cacheCapacity = 402'653'184;

    // Builds nothing until the first need; `output` makes the device (the
    // default output when empty), `now` reads the clock of `startedAt`
    // (wall seconds when empty).
    SamplePlayer(MainQueue& queue, int voiceCount = 4, OutputFactory output = {}, Clock now = {});
    ~SamplePlayer();
    SamplePlayer(const SamplePlayer&) = delete;
    SamplePlayer& operator=(const SamplePlayer&) = delete;

    const PlaybackState& state() const { return state_; }
    void setStateObserver(std::function<void(const PlaybackState&)> observer) { observer_ = std::move(observer); }
    void setLooping(bool loops) { loops_ = loops; }
    float volume() const { return volume_; }
    void setVolume(float volume);

    void play(std::int64_t sampleID, const std::filesystem::path& url, double startSeconds = 0, double rate = 1,
              double pitchCents = 0, double gainDB = 0, double tailSeconds = 0, Completion completion = {});
    void playRegion(std::int64_t sampleID, const std::filesystem::path& url, double start, std::optional<double> end,
                    double fadeIn, double fadeOut, std::optional<double> startAt, const std::optional<SampleEdit>& edit,
                    double rate = 1, double pitchCents = 0, double gainDB = 0, double tailSeconds = 0,
                    Completion completion = {});
    void stop(bool fade);

    // The cache, building the graph first when needed.
    std::shared_ptr<AudioBufferCache> audioBufferCache();
    AudioBufferCache::Buffer cachedBuffer(const std::filesystem::path& url);
    void forgetCachedFiles(const std::string& path);

    // The graph's engine, or nothing before the first need.
    AudioEngine* engine() { return engine_.get(); }
    // The sequencer's 24 frame-scheduled nodes (8 drum players, then 16
    // melody voices) on the same output, fed from the sequencer's own
    // queue; building the graph first when needed.
    NodeGroup& sequencerNodes();
    static constexpr int sequencerNodeCount = 24;
    const VoicePool& pool() const { return pool_; }
    // Blocks until every decode started has returned (tests, shutdown).
    void waitForDecode() const;

    // The frame a start offset plays from: the last one at most, 0 for
    // negative or not-a-number offsets.
    static std::int64_t startFrame(double startSeconds, double sampleRate, std::int64_t frameLength);

private:
    struct Start;

    void buildGraph();
    PlaybackRequest beginRequest(std::int64_t sampleID);
    AudioBufferCache::Buffer settle(const PlaybackRequest& request, AudioBufferCache::Buffer buffer,
                                    std::exception_ptr failure, const Completion& completion);
    void decodeThen(PlaybackRequest request, std::function<AudioBufferCache::Buffer()> work,
                    std::function<void(AudioBufferCache::Buffer)> start, Completion completion);
    void startBuffer(const Start& start);
    void playNow(const Start& start, int voice, std::uint64_t token);
    void fadeOut(int voice);
    void finished(int voice, std::uint64_t token);
    void ramped(int voice, std::uint64_t token);
    void restartEngine();
    void cancelDecode();
    void report(PlaybackState state);

    MainQueue& queue_;
    OutputFactory makeOutput_;
    Clock now_;
    std::shared_ptr<AudioBufferCache> cache_;
    std::function<void(const PlaybackState&)> observer_;
    bool loops_ = false;
    // Before the engine, which renders it until the engine is gone.
    std::unique_ptr<NodeGroup> sequencer_;
    std::unique_ptr<AudioEngine> engine_;
    VoicePool pool_;
    std::vector<std::int64_t> voiceSample_;
    std::map<int, std::shared_ptr<Start>> steals_;
    PlaybackOrder order_;
    Task decodeTask_;
    // Cancelled decodes still finish and settle; kept so tests can wait.
    std::vector<TaskHandle> cancelled_;
    PlaybackState state_;
    float volume_ = 1;
    std::shared_ptr<SamplePlayer*> alive_;
};

}  // namespace velk
