/*
 * Records the default input into a temporary WAV file and judges whether the take is usable. The
 * audio thread only copies buffers into a ring of slots; a capture thread drains the ring, writes
 * the file and keeps the statistics, and reports leave through the post function. Ending a take
 * follows a fixed order: stop the input, join the capture thread, close the file. The state lock
 * must be free during the join, because the capture thread takes it for each buffer.
 */
#include "VelkCore/Features/Search/Microphone/AudioRecorder.hpp"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "VelkCore/Features/Audio/Decoding/SndfileDescriptor.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace {

const char* text(RecordingError::Case c) {
    switch (c) {
        // Linux asks no permission: an input is missing from the sound server or the ALSA device.
        case RecordingError::Case::noInput:
            return "No audio input is available. Connect a microphone, or check that the sound server (PipeWire "
                   "or PulseAudio) is running and offers an input.";
        case RecordingError::Case::tooShort:
            return "That was too short to search with. Hold the recording for at least half a second.";
        case RecordingError::Case::silent: return "Nothing was heard. Check the input in your sound settings.";
    }
    return "";
}

// Progress goes out at most about 20 times a second, however small the buffers are.
constexpr auto reportInterval = std::chrono::milliseconds(50);

}  // namespace

RecordingError::RecordingError(Case c) : Error(text(c)), case_(c) {}

// Decibels relative to full scale: a peak of 0.5 gives about -6. Zero has no logarithm, so it
// reads as -120.
double RecordingStats::peakDB() const { return peak > 0 ? 20 * std::log10(static_cast<double>(peak)) : -120; }

// The frame count stops at the largest value instead of overflowing. A buffer without a peak marks
// the take as partly unmeasured.
void RecordingStats::add(std::int64_t count, std::optional<float> bufferPeak) {
    frames = count > std::numeric_limits<std::int64_t>::max() - frames ? std::numeric_limits<std::int64_t>::max()
                                                                        : frames + count;
    if (!bufferPeak) hasUnmeasuredAudio = true;
    else if (*bufferPeak > peak) peak = *bufferPeak;
}

float RecordingStats::peakOf(const float* interleaved, int channelCount, std::size_t frames) {
    if (channelCount <= 0) return 0;
    float peak = 0;
    const std::size_t n = frames * static_cast<std::size_t>(channelCount);
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(interleaved[i]));
    return peak;
}

// Length is judged before loudness. The negated comparisons also send a NaN rate or duration to
// tooShort. Audio whose level was not measured cannot be called silent, so it passes on length
// alone.
std::optional<RecordingError::Case> RecordingStats::problem() const {
    const double s = seconds();
    if (!(sampleRate > 0) || !(s >= minimumSeconds)) return RecordingError::Case::tooShort;
    if ((peak > 0 && peakDB() >= silenceFloorDB) || hasUnmeasuredAudio) return std::nullopt;
    return RecordingError::Case::silent;
}

// handle() uses shared_from_this(), so a recorder has to be owned by a shared_ptr. An empty clock
// falls back to the steady clock.
std::shared_ptr<AudioRecorder> AudioRecorder::make(std::unique_ptr<AudioInput> input, Post post, Clock now) {
    if (!now) now = [] { return std::chrono::steady_clock::now(); };
    return std::shared_ptr<AudioRecorder>(new AudioRecorder(std::move(input), std::move(post), std::move(now)));
}

AudioRecorder::AudioRecorder(std::unique_ptr<AudioInput> input, Post post, Clock now)
    : input_(std::move(input)), post_(std::move(post)), now_(std::move(now)) {}

// Abandons a take still in progress and deletes its file. Clearing running_ first makes handle()
// ignore buffers still waiting in the ring.
AudioRecorder::~AudioRecorder() {
    std::optional<std::filesystem::path> url;
    {
        std::lock_guard guard(lock_);
        if (!running_) return;
        running_ = false;
        url = url_;
    }
    input_->stop();
    // Assigning an empty jthread requests a stop and joins, so the file is closed only after its
    // last possible writer is gone.
    capture_ = {};
    closeFile();
    std::error_code ignored;
    if (url) std::filesystem::remove(*url, ignored);
}

bool AudioRecorder::isRecording() const {
    std::lock_guard guard(lock_);
    return running_;
}

void AudioRecorder::closeFile() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));  // closes its descriptor too
    file_ = nullptr;
}

// A call during a recording returns at once and leaves the current callbacks in place.
void AudioRecorder::start(std::function<void(float, double)> onProgress, std::function<void(Outcome)> onAutoStop) {
    std::unique_lock guard(lock_);
    if (running_) return;
    onProgress_ = std::move(onProgress);
    onAutoStop_ = std::move(onAutoStop);
    const auto format = input_->defaultFormat();
    if (!format || format->channels <= 0 || !(format->sampleRate > 0))
        throw RecordingError(RecordingError::Case::noInput);

    const auto path = TempDirectory::root() / ("velk-recording-" + randomUUIDString() + ".wav");
    // O_EXCL fails rather than reuse an existing file, and mode 0600 keeps the recording readable
    // by its owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw PosixError("open", errno);
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(format->sampleRate));
    info.channels = format->channels;
    info.format = SF_FORMAT_WAV | (format->isFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    // The sound file works on its own copy of the descriptor, so fd is closed here whether or not
    // opening succeeded.
    SNDFILE* file = openSndfileOnCopy(fd, SFM_WRITE, info);
    ::close(fd);
    if (!file) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw Error(std::string("The recording file could not be made: ") + sf_strerror(nullptr));
    }
    format_ = *format;
    file_ = file;
    url_ = path;
    stats_ = RecordingStats(format->sampleRate);
    recentPeak_ = 0;
    lastReport_.reset();
    running_ = true;
    guard.unlock();

    // One slot holds a full buffer; stereo float takes 8 bytes a frame. The ring and its counters
    // are set up before the capture thread and the input start, as both use them without the state
    // lock.
    slotBytes_ = framesPerBuffer * static_cast<std::size_t>(format->channels) * format->bytesPerSample();
    ring_.assign(slotBytes_ * slotCount, 0);
    slotFrames_.assign(slotCount, 0);
    written_ = 0;
    read_ = 0;
    capture_ = std::jthread([this](std::stop_token stop) { captureLoop(stop); });
    try {
        // The input is stopped before the recorder goes, so the raw pointer stays valid.
        input_->start(*format, framesPerBuffer,
                      [this](const void* data, std::size_t frames) { deliver(data, frames); });
    } catch (...) {
        // Undoes the start in the usual order, with the lock released while the capture thread is
        // joined, and then passes the device's error on.
        input_->stop();
        capture_ = {};
        guard.lock();
        running_ = false;
        closeFile();
        url_.reset();
        guard.unlock();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
}

void AudioRecorder::deliver(const void* data, std::size_t frames) {
    // The audio thread: a copy into a free slot, or the buffer is dropped.
    const auto w = written_.load(std::memory_order_relaxed);
    // Both counters only grow, and their difference is the number of slots waiting: 10 written and
    // 7 read leaves 3. The acquire pairs with the release in processPending(), so a slot is reused
    // only once its reader is done.
    if (w - read_.load(std::memory_order_acquire) >= slotCount) return;
    frames = std::min(frames, framesPerBuffer);
    const std::size_t slot = w % slotCount;
    std::memcpy(ring_.data() + slot * slotBytes_, data,
                frames * static_cast<std::size_t>(format_.channels) * format_.bytesPerSample());
    slotFrames_[slot] = frames;
    // The release publishes the samples and the frame count written above; storing the counter
    // earlier would let the reader see a half-filled slot.
    written_.store(w + 1, std::memory_order_release);
}

// Polls every 5 ms, so the audio thread never has to signal anyone. The last drain after the loop
// picks up buffers that arrived during the final sleep.
void AudioRecorder::captureLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    processPending();
}

void AudioRecorder::processPending() {
    std::lock_guard drain(drainLock_);
    for (auto r = read_.load(std::memory_order_relaxed); r < written_.load(std::memory_order_acquire); ++r) {
        const std::size_t slot = r % slotCount;
        handle(ring_.data() + slot * slotBytes_, slotFrames_[slot]);
        // Advanced only after handle() returns, so deliver() cannot overwrite a slot that is still
        // being written to the file.
        read_.store(r + 1, std::memory_order_release);
    }
}

void AudioRecorder::handle(const unsigned char* data, std::size_t frames) {
    std::unique_lock guard(lock_);
    if (!running_ || !file_) return;
    const auto bytes = static_cast<sf_count_t>(frames * static_cast<std::size_t>(format_.channels) *
                                               format_.bytesPerSample());
    // A buffer the file refused (a full disk) counts neither frames nor peak,
    // so a take that never reached the file is not passed as good.
    if (sf_write_raw(static_cast<SNDFILE*>(file_), data, bytes) == bytes) {
        if (format_.isFloat) {
            // Slots start at multiples of four bytes of a new[] block, so floats are aligned.
            const float peak =
                RecordingStats::peakOf(reinterpret_cast<const float*>(data), format_.channels, frames);
            stats_.add(static_cast<std::int64_t>(frames), peak);
            recentPeak_ = std::max(recentPeak_, peak);
        } else {
            stats_.add(static_cast<std::int64_t>(frames), std::nullopt);
        }
    }
    // Counts only frames the file accepted, so the time limit follows the recorded length and not
    // the clock.
    const double seconds = stats_.seconds();
    const auto now = now_();
    if (!lastReport_ || now - *lastReport_ >= reportInterval) {
        lastReport_ = now;
        const float level = recentPeak_;
        // Each report carries the loudest level since the one before. The lock is released before
        // posting, so a callback that calls isRecording() cannot block on it.
        recentPeak_ = 0;
        guard.unlock();
        auto self = shared_from_this();
        post_([self, level, seconds] {
            if (self->onProgress_) self->onProgress_(level, seconds);
        });
    } else {
        guard.unlock();
    }
    if (seconds >= maxSeconds) {
        // stop() joins the capture thread, which is the thread running this code, so the call is
        // posted instead of made here. Every further buffer past the limit posts again, and the
        // isRecording() check turns the late ones into nothing. The weak pointer keeps a waiting
        // post from prolonging the recorder's life.
        std::weak_ptr<AudioRecorder> weak = weak_from_this();
        post_([weak] {
            auto self = weak.lock();
            if (!self || !self->isRecording()) return;
            Outcome outcome = RecordingError(RecordingError::Case::tooShort);
            try {
                outcome = self->stop();
            } catch (const RecordingError& e) {
                outcome = e;
            }
            if (self->onAutoStop_) self->onAutoStop_(outcome);
        });
    }
}

// Ends the take and hands its file to the caller, who then has to remove it. A take that is too
// short or silent is deleted here and reported by an exception.
std::filesystem::path AudioRecorder::stop() {
    std::unique_lock guard(lock_);
    if (!running_ || !url_) throw RecordingError(RecordingError::Case::tooShort);
    const auto url = *url_;
    guard.unlock();
    input_->stop();
    // The capture thread writes what the input delivered before it stopped.
    capture_ = {};
    guard.lock();
    // Cleared only after the join; any earlier, handle() would refuse the last buffers and cut off
    // the end of the take.
    running_ = false;
    closeFile();
    const RecordingStats stats = stats_;
    url_.reset();
    guard.unlock();
    if (const auto problem = stats.problem()) {
        std::error_code ignored;
        std::filesystem::remove(url, ignored);
        throw RecordingError(*problem);
    }
    return url;
}

// Only a successful outcome still has a file; for an error, stop() has already removed it.
void AudioRecorder::discard(const Outcome& outcome) {
    if (const auto* path = std::get_if<std::filesystem::path>(&outcome)) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
}

}  // namespace velk
