#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Features/Music/Effects/Live/LivePlayCursor.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"

namespace velk {
class AudioEngine;
class AudioOutput;
class LiveStream;
class MainQueue;
class VST3LiveChannel;
class VST3LiveProcessor;
struct AudioPCMBuffer;
struct VST3LiveStatus;
}  // namespace velk

namespace velkhost {

class NativeEditor;

// The host's side of a live effects preview: connects back to the
// application's loopback listener, shows the session's token, plays samples
// through the running chain, follows the application's commands, reports
// what plays, keeps the heartbeat fresh and opens at most one plug-in
// editor. Everything runs on the main queue; the chain runs there too,
// a few blocks ahead of the output.
class LiveHost : public std::enable_shared_from_this<LiveHost> {
public:
    using Clock = std::chrono::steady_clock;
    using Finished = std::function<void(velk::VST3HostReply)>;

    struct Parts {
        velk::MainQueue* queue = nullptr;
        std::unique_ptr<velk::AudioOutput> output;
        // Whether plug-in editor windows can be shown (an X display is there).
        bool windows = false;
        // The main queue's clock; the wall clock when not given.
        std::function<Clock::time_point()> now;
    };

    static constexpr auto tickInterval = std::chrono::milliseconds(5);
    static constexpr std::int64_t blockFrames = 512;
    static constexpr int blocksPerTick = 8;
    static constexpr double aheadSeconds = 0.04;
    static constexpr auto heartbeatInterval = std::chrono::milliseconds(500);
    static constexpr double largestPitchCents = 2400;
    static constexpr double longestSeconds = 300;

    static inline const std::string missingChain = "Missing live effects chain.";
    static inline const std::string unsupportedRate = "The audio output does not support this sample rate.";
    static inline const std::string unreachable = "The plug-in helper could not reach the app.";
    static inline const std::string missingRequest = "Missing settings request.";
    static inline const std::string notListening = "The app is no longer listening.";

    // Builds the engine, the chain and the connection, not yet opened.
    // Throws VST3Error with the sentences above, and the chain's errors.
    static std::shared_ptr<LiveHost> make(velk::VST3HostRequest request, Parts parts);
    ~LiveHost();
    LiveHost(const LiveHost&) = delete;
    LiveHost& operator=(const LiveHost&) = delete;

    // Says hello, sends the connected status and starts the tick;
    // `finished` gets the reply once, when the session ends.
    void connect(Finished finished);
    void handle(const velk::VST3LiveCommand& command);

    double sampleRate() const { return rate_; }
    velk::AudioEngine& engine() { return *engine_; }
    velk::LiveStream& stream() { return *stream_; }
    float mainVolume() const;
    float playerGain() const;
    double playRate() const { return playRate_; }
    double pitchCents() const { return pitchCents_; }
    bool timePitchBypassed() const;
    std::optional<std::int64_t> sampleID() const { return sampleID_; }
    double duration() const { return duration_; }
    const std::optional<velk::LivePlayCursor>& cursor() const { return cursor_; }
    bool decoding() const { return decodeTask_.has_value(); }
    bool ended() const { return !finished_; }
    // Messages taken from the channel so far.
    std::uint64_t receivedCount() const { return received_; }
    bool editorOpen() const { return editorID_.has_value(); }
    NativeEditor* editorWindow() const { return editorWindow_; }

    // Effective values of a play command, as the preview uses them.
    static double effectiveRate(float rate);
    static double usablePitch(float cents);
    static float usableGain(float gainDB);
    static float usableVolume(float volume);
    static double usableTailSeconds(double seconds);

private:
    LiveHost(velk::VST3HostRequest request, Parts parts);

    void received(const std::string& message);
    void channelEnded(const std::optional<std::string>& error);
    void fail(const std::string& sentence);
    void finish(velk::VST3HostReply reply);
    void send(velk::VST3LiveStatus status);
    void sendIgnoringFailure(velk::VST3LiveStatus status);
    std::optional<std::string> tokenIfPlaying() const;

    void play(const velk::VST3LiveCommand& command);
    void started(std::shared_ptr<const velk::AudioPCMBuffer> buffer);
    void playbackFailed(const std::string& sentence);
    void stop();
    void update(const velk::EffectChain& chain);
    void snapshot(const velk::VST3LiveCommand& command);
    void edit(const std::string& effectID);
    void closeEditor();
    void editorClosed();

    void scheduleTick();
    void tick();
    void pump();
    void deliverPlayed();
    void pollParameters();

    velk::VST3HostRequest request_;
    velk::MainQueue& queue_;
    std::function<Clock::time_point()> now_;
    bool windows_ = false;
    double rate_ = 0;
    std::unique_ptr<velk::VST3LiveProcessor> processor_;
    std::unique_ptr<velk::AudioEngine> engine_;
    std::unique_ptr<velk::LiveStream> stream_;
    std::unique_ptr<velk::VST3LiveChannel> channel_;
    bool ticking_ = false;
    std::uint64_t tickEpoch_ = 0;
    Finished finished_;
    std::uint64_t received_ = 0;

    std::shared_ptr<const velk::AudioPCMBuffer> input_;
    std::optional<velk::LivePlayCursor> cursor_;
    std::int64_t scheduledFrames_ = 0;
    std::optional<std::int64_t> sampleID_;
    double duration_ = 0;
    double playRate_ = 1;
    double pitchCents_ = 0;
    std::optional<velk::EffectChain> previousRecipe_;
    std::vector<std::vector<velk::VST3Parameter>> previousParameters_;
    std::string generation_;
    std::uint64_t generationCount_ = 0;
    velk::Task decodeTask_;
    std::optional<velk::VST3LiveCommand> lastPlay_;
    std::optional<std::string> editorID_;
    NativeEditor* editorWindow_ = nullptr;
    Clock::time_point lastHeartbeat_ = Clock::time_point::min();
    std::string token_;
    std::vector<float> left_, right_;
};

}  // namespace velkhost
