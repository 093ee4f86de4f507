/*
 * Runs one live preview session on the main queue, from the hello to a single final reply.
 * Commands arrive from the channel, and a play decodes its source on a background task, then
 * returns to the queue to set up a cursor over the samples. A repeating tick reports what has been
 * heard and tops up the output stream with blocks run through the effect chain. A generation
 * counter, raised by each stop, ties decode results and played blocks to their playback, so late
 * ones are dropped. Session errors end everything, while playback errors end just the sound.
 */
#include "HostUI/LiveHost.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "HostUI/NativeEditor.hpp"
#include "HostUIEntry.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Effects/Live/LiveAudioRate.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveChannel.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveProcessor.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3Loopback.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Features/Music/Playback/LiveStream.hpp"
#include "VelkCore/Features/Music/Trim/AudioConvert.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/Locks/HeartbeatFile.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velkhost {

namespace {

using velk::VST3Error;
using velk::VST3LiveCommand;
using velk::VST3LiveStatus;

// Serves twice: as the fade-in of a trimmed read, and as the ramp pump() applies when playback
// starts inside the sound.
constexpr double fadeInSeconds = 0.003;
constexpr double longestTailSeconds = 10;
constexpr double usualTailSeconds = 2;

}  // namespace

double LiveHost::effectiveRate(float rate) { return VST3LiveCommand::usableRate(rate); }

// NaN and both infinities become 0, and the rest is held to the range: 3000 cents gives 2400.
double LiveHost::usablePitch(float cents) {
    return std::isfinite(cents) ? std::clamp(double(cents), -largestPitchCents, largestPitchCents) : 0.0;
}

// Takes decibels and returns a linear factor: 20 dB gives 10, -20 dB gives 0.1, and minus infinity
// gives 0, which is silence.
float LiveHost::usableGain(float gainDB) {
    // A gain whose volume a float cannot hold would send NaN or infinite
    // samples to the device: it counts as 0 dB.
    const auto volume = float(std::pow(10.0, double(gainDB) / 20.0));
    return std::isfinite(volume) ? volume : 1.0f;
}

// NaN needs its own test because std::clamp would hand it back unchanged. Infinities clamp
// normally, to 0 or 1.
float LiveHost::usableVolume(float volume) { return std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }

// A finite request is held to 0 through 10 seconds, so 30 gives 10 and -1 gives 0. One that is not
// finite falls back to 2 seconds, not to the limit.
double LiveHost::usableTailSeconds(double seconds) {
    return std::isfinite(seconds) ? std::clamp(seconds, 0.0, longestTailSeconds) : usualTailSeconds;
}

// The constructor is private, so std::make_shared cannot reach it. A shared owner is required,
// since the queued callbacks find the host through weak_from_this().
std::shared_ptr<LiveHost> LiveHost::make(velk::VST3HostRequest request, Parts parts) {
    return std::shared_ptr<LiveHost>(new LiveHost(std::move(request), std::move(parts)));
}

// parts.queue must not be null, as it is dereferenced at once. Any step below may throw, which
// leaves make() without a host.
LiveHost::LiveHost(velk::VST3HostRequest request, Parts parts)
    : queue_(*parts.queue), now_(parts.now ? std::move(parts.now) : [] { return Clock::now(); }),
      windows_(parts.windows) {
    if (!request.chain || !request.socketPort || !request.socketToken) throw VST3Error::message(missingChain);
    request_ = std::move(request);
    token_ = *request_.socketToken;
    // The rate is read here because the output is moved into the engine further down. A missing
    // output gives 0 as the device rate and is refused by the next check.
    rate_ = velk::LiveAudioRate::choose(parts.output ? parts.output->sampleRate() : 0);
    if (!parts.output || !velk::AudioPCMBuffer::makeProcessing(rate_, 2, blockFrames))
        throw VST3Error::message(unsupportedRate);
    engine_ = std::make_unique<velk::AudioEngine>(std::move(parts.output), queue_, 1);
    stream_ = std::make_unique<velk::LiveStream>(*engine_);
    processor_ = std::make_unique<velk::VST3LiveProcessor>(*request_.chain, rate_);
    auto connection = velk::VST3Loopback::connection(*request_.socketPort);
    if (!connection) throw VST3Error::message(unreachable);
    // The channel's callbacks run on its own thread: each hops to the main
    // queue, in arrival order, holding the host weakly.
    const auto hop = [this](auto work) {
        // weak_from_this() is read when a callback fires, not when the lambda is made: during
        // construction no shared_ptr owns the host yet, so a pointer captured then would stay
        // empty. connect() starts the channel later, once make() has returned.
        queue_.post([weak = weak_from_this(), work = std::move(work)] {
            if (const auto host = weak.lock()) work(*host);
        });
    };
    channel_ = std::make_unique<velk::VST3LiveChannel>(
            std::move(*connection), "velk.vst3.helper",
            [hop](std::string message) {
                hop([message = std::move(message)](LiveHost& host) { host.received(message); });
            },
            [hop](const std::optional<std::string>& error) {
                hop([error](LiveHost& host) { host.channelEnded(error); });
            },
            // The main thread runs the chain and schedules the blocks: a
            // status costs it a wake of the channel's thread, not a write.
            velk::VST3LiveChannel::Limits{}, velk::VST3LiveChannel::Writer::channelThread);
    // One block's scratch space per side, allocated once. pump() takes spans over these buffers,
    // so a block must not exceed blockFrames.
    left_.assign(std::size_t(blockFrames), 0.0f);
    right_.assign(std::size_t(blockFrames), 0.0f);
    generation_ = velk::randomUUIDString();
}

LiveHost::~LiveHost() {
    ticking_ = false;
    // An editor still open goes before the chain whose instance it shows.
    if (editorWindow_) {
        editorWindow_->setCompletion({});
        delete editorWindow_;
    }
    // The channel goes first, because its callbacks hold a plain pointer to this host. A decode
    // result still queued finds its weak pointer expired and does nothing.
    channel_.reset();
    if (decodeTask_) decodeTask_->cancel();
    engine_->stop();
}

float LiveHost::mainVolume() const { return stream_->volume(); }

float LiveHost::playerGain() const { return stream_->gain(); }

bool LiveHost::timePitchBypassed() const { return stream_->timePitchBypassed(); }

// The callback is stored before anything can fail, because ended() and finish() both depend on it.
// The hello goes out ahead of the first status, and failing to send it ends the session before any
// tick is scheduled.
void LiveHost::connect(Finished finished) {
    finished_ = std::move(finished);
    try {
        // A chain that cannot give its state does not prevent the connection; the connected status
        // then carries no chain.
        previousRecipe_ = processor_->snapshot();
    } catch (const velk::Error&) {
        previousRecipe_.reset();
    }
    // The baseline for pollParameters(), which reports only values that differ from the last ones
    // seen.
    previousParameters_ = processor_->parameterValues();
    channel_->start();
    try {
        channel_->send(velk::VST3LiveHello{token_});
    } catch (const velk::Error& error) {
        fail(error.what());
        return;
    }
    VST3LiveStatus connected;
    connected.chain = previousRecipe_;
    sendIgnoringFailure(std::move(connected));
    ticking_ = true;
    scheduleTick();
}

// Counts a message even after the session has ended, then ignores it. A velk::Error from decoding
// or handling a command ends the whole session.
void LiveHost::received(const std::string& message) {
    ++received_;
    if (ended()) return;
    try {
        handle(VST3LiveCommand::decoded(message));
    } catch (const velk::Error& error) {
        fail(error.what());
    }
}

// If finish() already ran, the reply built here goes nowhere. Without an error, the reply is an
// ordinary end with no sentence.
void LiveHost::channelEnded(const std::optional<std::string>& error) {
    ticking_ = false;
    stop();
    velk::VST3HostReply reply;
    if (error) reply.error = *error;
    finish(std::move(reply));
}

// The status must be sent before finish() cancels the channel. The application thus gets the
// sentence in a status, and the session's owner gets it in the reply.
void LiveHost::fail(const std::string& sentence) {
    stop();
    ticking_ = false;
    VST3LiveStatus failed;
    failed.error = sentence;
    sendIgnoringFailure(std::move(failed));
    velk::VST3HostReply reply;
    reply.error = sentence;
    finish(std::move(reply));
}

void LiveHost::finish(velk::VST3HostReply reply) {
    ticking_ = false;
    // Emptying finished_ before anything else makes ended() true at once, so a second or nested
    // call falls through and the callback runs a single time.
    if (Finished finished = std::exchange(finished_, {})) {
        closeEditor();
        // What was queued still goes; then the application sees the end.
        channel_->cancel();
        finished(std::move(reply));
    }
}

// Statuses are given over to the channel, so a chain's states are read in
// place as the frame goes out rather than copied into its text first.
void LiveHost::send(VST3LiveStatus status) {
    if (channel_->hasEnded()) throw VST3Error::message(notListening);
    channel_->send(std::move(status));
}

void LiveHost::sendIgnoringFailure(VST3LiveStatus status) {
    try {
        send(std::move(status));
    } catch (const velk::Error&) {
        // Only the hello and a snapshot's answer must arrive.
    }
}

// Tied to sampleID_, which is cleared when the sound's own end has been heard, so there is no
// token while only the effect tail rings.
std::optional<std::string> LiveHost::tokenIfPlaying() const {
    return sampleID_ ? std::optional<std::string>(generation_) : std::nullopt;
}

void LiveHost::handle(const VST3LiveCommand& command) {
    switch (command.operation) {
    case VST3LiveCommand::Operation::play:
        play(command);
        break;
    case VST3LiveCommand::Operation::stop:
        stop();
        sendIgnoringFailure(VST3LiveStatus{});
        break;
    case VST3LiveCommand::Operation::edit:
        // An edit request is ignored while an editor is already open.
        if (!editorID_ && command.effectID) edit(*command.effectID);
        break;
    case VST3LiveCommand::Operation::update:
        if (command.chain) update(*command.chain);
        break;
    case VST3LiveCommand::Operation::volume:
        stream_->setVolume(usableVolume(command.volume));
        break;
    case VST3LiveCommand::Operation::snapshot:
        snapshot(command);
        break;
    case VST3LiveCommand::Operation::closeEditor:
        closeEditor();
        break;
    }
}

// Raising the counter is what disowns work already under way: a decode started at count 4 finds 5
// here and its result is discarded. The last play command and duration_ stay as they were.
void LiveHost::stop() {
    generation_ = velk::randomUUIDString();
    ++generationCount_;
    if (decodeTask_) decodeTask_->cancel();
    decodeTask_.reset();
    stream_->stop();
    input_.reset();
    cursor_.reset();
    sampleID_.reset();
    scheduledFrames_ = 0;
}

// A command without a source just stops the current sound.
void LiveHost::play(const VST3LiveCommand& command) {
    stop();
    lastPlay_ = command;
    if (!command.source) return;
    // Read after stop(), which has just raised the counter; an earlier value would make this
    // play's own result look stale.
    const std::uint64_t mine = generationCount_;
    const velk::AudioBufferFormat format = velk::AudioBufferFormat::processing(rate_, 2);
    auto weak = weak_from_this();
    velk::MainQueue& queue = queue_;
    // The task copies the source and trim because the command may be gone before it runs. The
    // queue is held by reference and must outlive the task.
    decodeTask_ = velk::TaskHandle::run([&queue, weak, mine, format, source = *command.source,
                                         trim = command.trim](const velk::TaskHandle& handle) {
        std::shared_ptr<const velk::AudioPCMBuffer> buffer;
        std::optional<std::string> failure;
        try {
            // A trimmed sound gets the short fade-in and a fade-out of at least the declick
            // length. An untrimmed one is read whole, with no fades. Both reads pass
            // longestSeconds as their limit.
            if (trim)
                buffer = velk::TrimRender::read(source, trim->start, trim->end, fadeInSeconds,
                                                std::max(trim->fadeOut, velk::SampleTrim::declick), trim->edit,
                                                velk::DenoiseSource::none(), format, longestSeconds);
            else
                buffer = velk::TrimRender::read(source, 0, std::nullopt, 0, 0, std::nullopt,
                                                velk::DenoiseSource::none(), format, longestSeconds);
        } catch (const velk::Error& error) {
            failure = error.what();
        }
        if (handle.isCancelled()) return;
        queue.post([weak, mine, buffer = std::move(buffer), failure = std::move(failure)]() mutable {
            const auto host = weak.lock();
            // Checked again on the main queue, since a stop or newer play can come after the
            // cancellation test above.
            if (!host || host->generationCount_ != mine || host->ended()) return;
            host->decodeTask_.reset();
            if (failure)
                host->playbackFailed(*failure);
            else
                host->started(std::move(buffer));
        });
    });
}

// Stops the sound and reports the sentence, but leaves the session connected for another play.
void LiveHost::playbackFailed(const std::string& sentence) {
    stop();
    VST3LiveStatus failed;
    failed.error = sentence;
    sendIgnoringFailure(std::move(failed));
}

// Relies on lastPlay_, which play() sets before the decode begins. Speed, gain and volume are set
// before the first pump() so that they are in place for the first blocks.
void LiveHost::started(std::shared_ptr<const velk::AudioPCMBuffer> buffer) {
    const VST3LiveCommand& command = *lastPlay_;
    input_ = std::move(buffer);
    scheduledFrames_ = 0;
    // The longer of the requested tail and the chain's own wins: at 48000 Hz, 2 seconds is 96000
    // frames, so a chain tail of 120000 is used instead.
    const auto tailFrames = std::max(std::int64_t(usableTailSeconds(command.tailSeconds) * rate_),
                                     processor_->tailFrames());
    const auto startFrame = std::int64_t(command.startOffsetSeconds() * rate_);
    cursor_.emplace(input_->frameLength, startFrame, command.loops, tailFrames);
    sampleID_ = command.sampleID;
    playRate_ = effectiveRate(command.rate);
    pitchCents_ = usablePitch(command.pitchCents);
    stream_->setTimePitch(playRate_, pitchCents_);
    stream_->setGain(usableGain(command.gainDB));
    stream_->setVolume(usableVolume(command.volume));
    try {
        if (!engine_->isRunning()) engine_->start();
        pump();
    } catch (const std::exception& error) {
        // The output's and the chain's failures end this playback alone.
        playbackFailed(error.what());
        return;
    }
    // Listening time, not source time: 144000 frames at 48000 Hz and a play rate of 1.5 last 2
    // seconds. A loop reports one pass without a tail.
    duration_ = double(command.loops ? input_->frameLength : cursor_->totalFrames) / rate_ / playRate_;
    VST3LiveStatus status;
    status.playbackToken = generation_;
    status.sampleID = sampleID_;
    status.duration = duration_;
    sendIgnoringFailure(std::move(status));
}

// A chain edit can lengthen the running playback but not shorten it. With 48000 frames of sound, a
// tail grown from 96000 to 120000 moves the total from 144000 to 168000. Loops keep their cursor
// unchanged.
void LiveHost::update(const velk::EffectChain& chain) {
    processor_->update(chain);
    if (!input_ || !lastPlay_ || lastPlay_->loops || !cursor_) return;
    const std::int64_t total =
            input_->frameLength + std::max(std::int64_t(usableTailSeconds(lastPlay_->tailSeconds) * rate_),
                                           processor_->tailFrames());
    if (cursor_->totalFrames >= total) return;
    cursor_->extend(total);
    duration_ = double(total) / rate_ / playRate_;
    VST3LiveStatus status;
    status.playbackToken = generation_;
    status.sampleID = sampleID_;
    status.duration = duration_;
    sendIgnoringFailure(std::move(status));
}

// Uses send() rather than the forgiving form, so a failure reaches received() and ends the session
// instead of leaving the request unanswered.
void LiveHost::snapshot(const VST3LiveCommand& command) {
    if (!command.requestID) throw VST3Error::message(missingRequest);
    VST3LiveStatus status;
    status.requestID = command.requestID;
    status.playbackToken = tokenIfPlaying();
    status.sampleID = sampleID_;
    status.duration = duration_;
    status.chain = processor_->snapshot();
    send(std::move(status));
}

void LiveHost::scheduleTick() {
    // A tick already waiting with an older epoch does nothing when it fires, so scheduling again
    // cannot leave two tick chains running.
    const std::uint64_t epoch = ++tickEpoch_;
    queue_.postAfter(tickInterval, [weak = weak_from_this(), epoch] {
        const auto host = weak.lock();
        if (!host || !host->ticking_ || host->tickEpoch_ != epoch) return;
        host->tick();
        // tick() may have ended the session, so the flag is read again before the next one is
        // queued.
        if (host->ticking_) host->scheduleTick();
    });
}

void LiveHost::tick() {
    const Clock::time_point now = now_();
    // The test against min() comes first: subtracting that value from the current time would
    // overflow. It also makes the first tick refresh the heartbeat at once.
    if (lastHeartbeat_ == Clock::time_point::min() || now - lastHeartbeat_ >= heartbeatInterval) {
        try {
            if (request_.heartbeat) velk::HeartbeatFile::touch(*request_.heartbeat);
        } catch (const velk::Error& error) {
            fail(error.what());
            return;
        }
        lastHeartbeat_ = now;
        // Parameters are polled at the heartbeat's pace, not on every tick, and only while an
        // editor can be changing them.
        if (editorID_) {
            try {
                pollParameters();
            } catch (const velk::Error& error) {
                fail(error.what());
                return;
            }
        }
    }
    deliverPlayed();
    try {
        pump();
    } catch (const velk::Error& error) {
        fail(error.what());
    }
}

// Comparing values first avoids taking a snapshot of the chain when nothing has moved. An error
// from the snapshot passes to tick(), which ends the session.
void LiveHost::pollParameters() {
    auto values = processor_->parameterValues();
    if (values == previousParameters_) return;
    previousParameters_ = std::move(values);
    previousRecipe_ = processor_->snapshot();
    VST3LiveStatus status;
    status.playbackToken = tokenIfPlaying();
    status.sampleID = sampleID_;
    status.duration = duration_;
    status.chain = previousRecipe_;
    sendIgnoringFailure(std::move(status));
}

// Works from tags attached to the blocks in pump(), so the application hears of the end when it
// has been played, not when it was queued. Clearing sampleID_ keeps the empty status from being
// sent twice.
void LiveHost::deliverPlayed() {
    for (const velk::LiveStream::Tag& tag : stream_->takePlayed()) {
        if (tag.generation != generationCount_ || (!tag.last && !tag.inputDone)) continue;
        if (tag.inputDone && sampleID_) {
            sampleID_.reset();
            sendIgnoringFailure(VST3LiveStatus{});
        }
        // The total is compared because update() may extend the cursor after a final block was
        // queued. A block tagged with 144000 does not end a playback whose total is now 168000.
        if (tag.last && cursor_ && cursor_->totalFrames == tag.total) {
            input_.reset();
            cursor_.reset();
            if (sampleID_) {
                sampleID_.reset();
                sendIgnoringFailure(VST3LiveStatus{});
            }
        }
    }
}

void LiveHost::pump() {
    if (!input_ || !cursor_ || input_->channels < 1) return;
    // Keeps 0.04 seconds queued ahead. At 48000 Hz that is 1920 frames, so an empty start queues
    // four blocks of 512, or 2048 frames.
    const std::int64_t target = stream_->consumedFrames() + std::int64_t(rate_ * aheadSeconds);
    const std::int64_t fadeFrames = std::int64_t(rate_ * fadeInSeconds);
    // The round limit bounds one tick's work to 4096 frames. Room is tested before the block is
    // made, because the cursor and the chain have both moved on by the time it is appended.
    for (int round = 0; round < blocksPerTick && scheduledFrames_ < target && stream_->hasRoom(); ++round) {
        const auto block = cursor_->next(blockFrames);
        if (!block) break;
        const auto count = std::size_t(block->count);
        std::span<float> left(left_.data(), count), right(right_.data(), count);
        // Zeros stand in wherever the source has run out: with 200 of 512 frames available, the
        // other 312 feed the chain silence so that its tail can ring.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        const float* fromLeft = input_->floatChannel(0) + block->sourceStart;
        // A mono source feeds its one channel to both sides.
        const float* fromRight = input_->floatChannel(input_->channels > 1 ? 1 : 0) + block->sourceStart;
        std::copy_n(fromLeft, block->available, left.begin());
        std::copy_n(fromRight, block->available, right.begin());
        // Starting partway into a sound could click, so the first block is ramped before it enters
        // the chain. At 48000 Hz the ramp is 144 frames, scaled from 0 up to 143/144; a shorter
        // block gets a shorter ramp.
        if (scheduledFrames_ == 0 && block->sourceStart >= 1) {
            const std::int64_t n = std::min(block->count, fadeFrames);
            for (std::int64_t i = 0; i < n; ++i) {
                const float scale = float(i) / float(n);
                left[std::size_t(i)] *= scale;
                right[std::size_t(i)] *= scale;
            }
        }
        processor_->process(left, right);
        // A broken plug-in's NaN or infinite samples never reach the device.
        for (std::size_t i = 0; i < count; ++i) {
            if (!std::isfinite(left[i])) left[i] = 0;
            if (!std::isfinite(right[i])) right[i] = 0;
        }
        (void)stream_->append(left, right,
                              {generationCount_, block->isFinal, cursor_->reachedSoundEnd(), cursor_->totalFrames});
        scheduledFrames_ += block->count;
    }
}

}  // namespace velkhost
