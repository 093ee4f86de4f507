#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "VelkCore/Features/Search/Microphone/AudioInput.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

class RecordingError : public Error {
public:
    enum class Case { noInput, tooShort, silent };
    explicit RecordingError(Case c);
    Case problem() const { return case_; }
    bool operator==(const RecordingError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

struct RecordingStats {
    static constexpr double minimumSeconds = 0.5;
    static constexpr double silenceFloorDB = -70;

    std::int64_t frames = 0;  // frames written to the file
    double sampleRate = 44100;
    float peak = 0;
    bool hasUnmeasuredAudio = false;

    RecordingStats() = default;
    explicit RecordingStats(double rate) : sampleRate(rate) {}

    double seconds() const { return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0; }
    double peakDB() const;
    // Frames saturate; an absent peak marks the audio unmeasured.
    void add(std::int64_t count, std::optional<float> bufferPeak);
    static float peakOf(const float* interleaved, int channelCount, std::size_t frames);
    std::optional<RecordingError::Case> problem() const;

    bool operator==(const RecordingStats&) const = default;
};

// Records a short take from the default input into a temporary WAV file.
// The audio thread only copies into a preallocated ring; a capture thread
// writes the file and keeps the statistics.
class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    static constexpr double maxSeconds = 10;
    static constexpr std::size_t framesPerBuffer = 2048;

    using Outcome = std::variant<std::filesystem::path, RecordingError>;
    using Post = std::function<void(std::function<void()>)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `post` runs callbacks on the main queue; `now` times the level reports.
    static std::shared_ptr<AudioRecorder> make(std::unique_ptr<AudioInput> input, Post post, Clock now = {});
    ~AudioRecorder();

    // Linux asks no permission for the microphone.
    static void requestAccess() {}

    void start(std::function<void(float level, double seconds)> onProgress, std::function<void(Outcome)> onAutoStop);
    std::filesystem::path stop();
    static void discard(const Outcome& outcome);
    bool isRecording() const;

    // Runs the capture steps for every buffer delivered so far, on this thread.
    void processPending();

private:
    AudioRecorder(std::unique_ptr<AudioInput> input, Post post, Clock now);
    void deliver(const void* data, std::size_t frames);
    void handle(const unsigned char* data, std::size_t frames);
    void captureLoop(std::stop_token stop);
    void closeFile();

    std::unique_ptr<AudioInput> input_;
    Post post_;
    Clock now_;
    std::function<void(float, double)> onProgress_;
    std::function<void(Outcome)> onAutoStop_;

    // The ring between the audio thread and the capture thread.
    static constexpr std::size_t slotCount = 64;
    std::vector<unsigned char> ring_;
    std::vector<std::size_t> slotFrames_;
    std::size_t slotBytes_ = 0;
    std::atomic<std::uint64_t> written_{0}, read_{0};
    std::mutex drainLock_;
    std::jthread capture_;

    mutable std::mutex lock_;
    InputFormat format_;
    void* file_ = nullptr;  // SNDFILE
    std::optional<std::filesystem::path> url_;
    RecordingStats stats_;
    float recentPeak_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
    bool running_ = false;
};

}  // namespace velk
