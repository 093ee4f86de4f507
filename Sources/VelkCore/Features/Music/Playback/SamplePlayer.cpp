/*
 * Plays one sample at a time over a small pool of voices, reporting each change of state to one
 * observer. A play call opens a request, gets its buffer from the cache or a worker, settles the
 * request on the main queue and hands the buffer to startBuffer, which fades out what plays and
 * claims a voice. Engine events come back with a voice and a token, and count only while the pool
 * still holds that pair. The graph of output, cache and engine is built at the first need.
 */
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

constexpr double fallbackOutputRate = 44100;
constexpr double stealFadeSeconds = 0.005;

// Seconds since the epoch. A date given to playhead must come from the same clock as startedAt, as
// the two are subtracted.
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<double> PlaybackState::playhead(double date) const {
    if (!playing || !tracksPlayhead) return std::nullopt;
    // Started at second 1 at rate 2, a sound is at second 2 after half a second of clock time.
    const double p = startSeconds + (date - playing->startedAt) * rate;
    if (p <= duration) return p;
    if (looping && duration > loopFrom) {
        // Folds the position into one pass plus its gap. With loopFrom 0, duration 2 and loopGap
        // 0.5, position 5.5 gives 0.5, while 4.7 gives 2.2, which lies in the gap and yields
        // nothing.
        const double w = loopFrom + std::fmod(p - loopFrom, (duration - loopFrom) + loopGap);
        if (w <= duration) return w;
    }
    return std::nullopt;
}

// The voice is marked as playing under a new token even when it must be ramped down first. Delayed
// events for its former sound then no longer match.
VoicePool::Claim VoicePool::claim() {
    Claim c;
    const auto firstOf = [&](VoiceKind kind) {
        return std::find_if(states.begin(), states.end(), [kind](const VoiceState& s) { return s.kind == kind; });
    };
    auto chosen = firstOf(VoiceKind::free);
    if (chosen == states.end()) {
        c.ready = false;
        c.fade = stealFadeSeconds;
        chosen = firstOf(VoiceKind::fading);
        if (chosen == states.end()) chosen = states.begin();
    }
    c.index = int(chosen - states.begin());
    c.token = ++lastToken;
    *chosen = {VoiceKind::playing, c.token};
    return c;
}

// Frees a voice only if it still belongs to the given claim. False means it has been faded, freed
// or claimed again, and the caller must leave it alone.
bool VoicePool::abandon(int index, std::uint64_t token) {
    VoiceState& s = states[std::size_t(index)];
    if (s != VoiceState{VoiceKind::playing, token}) return false;
    s = {};
    return true;
}

// A fade that ends after its voice was claimed again carries an old token and changes nothing.
bool VoicePool::fadeEnded(int index, std::uint64_t token) {
    VoiceState& s = states[std::size_t(index)];
    if (s != VoiceState{VoiceKind::fading, token}) return false;
    s = {};
    return true;
}

// lastToken keeps counting, so events from before the release cannot match a later claim.
void VoicePool::releaseAll() { std::fill(states.begin(), states.end(), VoiceState{}); }

// One sound about to start, with everything its start needs.
struct SamplePlayer::Start {
    AudioBufferCache::Buffer buffer;
    std::int64_t sampleID = 0;
    // Seconds into the buffer, not into the source file.
    double offset = 0;
    // The source second of the buffer's first frame: 0 for a whole file, the region's start for a
    // region.
    double origin = 0;
    double rate = 1;
    double cents = 0;
    double gainDB = 0;
    double tail = 0;
    bool tracksPlayhead = true;
    PlaybackRequest request;
    Completion completion;
    // startBuffer fills in the frame from the offset, and the token only when the start has to
    // wait for a ramp.
    std::int64_t startFrame = 0;
    std::uint64_t token = 0;
};

SamplePlayer::SamplePlayer(MainQueue& queue, int voiceCount, OutputFactory output, Clock now)
    : queue_(queue), makeOutput_(std::move(output)), now_(now ? std::move(now) : Clock(wallSeconds)),
      pool_(voiceCount), voiceSample_(pool_.states.size(), 0), alive_(std::make_shared<SamplePlayer*>(this)) {
    if (!makeOutput_) makeOutput_ = [] { return makeDefaultOutput(); };
}

SamplePlayer::~SamplePlayer() {
    // Dropped first, so a decode result still waiting in the queue finds the player gone and
    // touches none of its members.
    alive_.reset();
    if (decodeTask_) decodeTask_->cancel();
    // The engine's events call into this object and it renders sequencer_, so it goes while both
    // still exist.
    engine_.reset();
}

void SamplePlayer::buildGraph() {
    if (engine_ && cache_) return;
    auto output = makeOutput_();
    // The rate is read before the output moves into the engine, and the cache is made for that
    // same rate.
    const double rate = output->sampleRate() > 0 ? output->sampleRate() : fallbackOutputRate;
    cache_ = std::make_shared<AudioBufferCache>(rate, cacheCapacity);
    engine_ = std::make_unique<AudioEngine>(std::move(output), queue_, int(pool_.states.size()));
    if (!sequencer_) {
        sequencer_ = std::make_unique<NodeGroup>(sequencerNodeCount);
        // Before any rendering: the drum machine captures its output here.
        sequencer_->openTap();
    }
    engine_->addGroup(*sequencer_);
    // Applies a volume that was set before there was an engine.
    engine_->setMainVolume(volume_);
    engine_->setEvents({
        [this](int voice, std::uint64_t token) { finished(voice, token); },
        [this](int voice, std::uint64_t token) { pool_.fadeEnded(voice, token); },
        [this](int voice, std::uint64_t token) { ramped(voice, token); },
        [this] { restartEngine(); },
    });
}

void SamplePlayer::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (engine_) engine_->setMainVolume(volume_);
}

NodeGroup& SamplePlayer::sequencerNodes() {
    buildGraph();
    return *sequencer_;
}

std::shared_ptr<AudioBufferCache> SamplePlayer::audioBufferCache() {
    buildGraph();
    return cache_;
}

// Does not build the graph: before the first need there is no cache, which counts as a miss.
AudioBufferCache::Buffer SamplePlayer::cachedBuffer(const std::filesystem::path& url) {
    return cache_ ? cache_->cached(url) : nullptr;
}

void SamplePlayer::forgetCachedFiles(const std::string& path) {
    if (cache_) cache_->forget(path);
}

void SamplePlayer::waitForDecode() const {
    for (const TaskHandle& task : cancelled_) task.wait();
    if (decodeTask_) decodeTask_->wait();
}

void SamplePlayer::cancelDecode() {
    // Finished handles are dropped here, so the list does not grow with every play.
    std::erase_if(cancelled_, [](const TaskHandle& task) { return task.isFinished(); });
    if (decodeTask_) {
        decodeTask_->cancel();
        cancelled_.push_back(*decodeTask_);
    }
    decodeTask_.reset();
}

PlaybackRequest SamplePlayer::beginRequest(std::int64_t sampleID) {
    cancelDecode();
    return order_.begin(sampleID);
}

// Returns a buffer only when the request is current and decoded. A superseded request completes
// without an error, even if its decode failed; only a current one passes its failure on. An
// already settled request stays silent, so its completion is not called a second time.
AudioBufferCache::Buffer SamplePlayer::settle(const PlaybackRequest& request, AudioBufferCache::Buffer buffer,
                                              std::exception_ptr failure, const Completion& completion) {
    const auto event = failure ? PlaybackEvent::failed(request) : PlaybackEvent::decoded(request);
    switch (order_.settle(event)) {
    case PlaybackOrder::Verdict::alreadySettled:
        return nullptr;
    case PlaybackOrder::Verdict::superseded:
        if (completion) completion(nullptr);
        return nullptr;
    case PlaybackOrder::Verdict::current:
        if (failure) {
            if (completion) completion(failure);
            return nullptr;
        }
        return buffer;
    }
    return nullptr;
}

// Runs work on a worker, then settles and starts on the main queue.
void SamplePlayer::decodeThen(PlaybackRequest request, std::function<AudioBufferCache::Buffer()> work,
                              std::function<void(AudioBufferCache::Buffer)> start, Completion completion) {
    decodeTask_ = TaskHandle::run([this, &queue = queue_, weak = std::weak_ptr<SamplePlayer*>(alive_), request,
                                   work = std::move(work), start = std::move(start),
                                   completion = std::move(completion)](const TaskHandle&) mutable {
        AudioBufferCache::Buffer buffer;
        std::exception_ptr failure;
        try {
            buffer = work();
        } catch (...) {
            // Carried to the main queue as a value, so that settle decides whether the failure
            // still matters to the caller.
            failure = std::current_exception();
        }
        queue.post([this, weak, request, buffer, failure, start = std::move(start),
                    completion = std::move(completion)] {
            // Checked on the main queue, where the player lives, before the captured this is used.
            if (!weak.lock()) return;
            if (auto settled = settle(request, buffer, failure, completion)) start(std::move(settled));
        });
    });
}

void SamplePlayer::play(std::int64_t sampleID, const std::filesystem::path& url, double startSeconds, double rate,
                        double pitchCents, double gainDB, double tailSeconds, Completion completion) {
    const PlaybackRequest request = beginRequest(sampleID);
    buildGraph();
    auto begin = [this, sampleID, startSeconds, rate, pitchCents, gainDB, tailSeconds, request,
                  completion](AudioBufferCache::Buffer buffer) {
        startBuffer({std::move(buffer), sampleID, startSeconds, 0, rate, pitchCents, gainDB, tailSeconds, true, request,
                     completion});
    };
    // A cached sound starts within this call, so the completion can run before play returns.
    if (auto hit = cache_->cached(url)) {
        if (auto settled = settle(request, hit, nullptr, completion)) begin(std::move(settled));
        return;
    }
    // The worker holds its own share of the cache, which may have to outlast the player.
    decodeThen(request, [cache = cache_, url] { return cache->buffer(url); }, std::move(begin), std::move(completion));
}

void SamplePlayer::playRegion(std::int64_t sampleID, const std::filesystem::path& url, double start,
                              std::optional<double> end, double fadeIn, double fadeOut, std::optional<double> startAt,
                              const std::optional<SampleEdit>& edit, double rate, double pitchCents, double gainDB,
                              double tailSeconds, Completion completion) {
    const PlaybackRequest request = beginRequest(sampleID);
    buildGraph();
    // After an edit that changes timing, buffer seconds no longer map straight to source seconds,
    // so no playhead is shown.
    const bool tracks = !edit || !edit->changesTiming();
    // Turns a source second into a place in the region: start 10 with startAt 12.5 gives 2.5,
    // while 9 or no startAt gives 0.
    const double offset = std::max(startAt.value_or(start) - start, 0.0);
    auto begin = [this, sampleID, offset, start, rate, pitchCents, gainDB, tailSeconds, tracks, request,
                  completion](AudioBufferCache::Buffer buffer) {
        startBuffer({std::move(buffer), sampleID, offset, start, rate, pitchCents, gainDB, tailSeconds, tracks, request,
                     completion});
    };
    decodeThen(
        request,
        [url, start, end, fadeIn, fadeOut, edit, format = cache_->format()] {
            return TrimRender::read(url, start, end, fadeIn, fadeOut, edit, DenoiseSource::standard(), format,
                                    regionMaxSeconds);
        },
        std::move(begin), std::move(completion));
}

// The fraction is cut off. At 44100 Hz, 1.5 s is frame 66150, but in a buffer of 50000 frames it
// becomes 49999. An empty buffer gives 0.
std::int64_t SamplePlayer::startFrame(double startSeconds, double sampleRate, std::int64_t frameLength) {
    const double x = startSeconds * sampleRate;
    if (std::isnan(x)) return 0;
    const double limited = std::min(x, double(frameLength - 1));
    return limited < 0 ? 0 : std::int64_t(limited);
}

void SamplePlayer::startBuffer(const Start& given) {
    const auto call = [&](std::exception_ptr e) {
        if (given.completion) given.completion(e);
    };
    if (!order_.isCurrent(given.request)) return call(nullptr);
    try {
        engine_->start();
    } catch (...) {
        return call(std::current_exception());
    }
    Start start = given;
    start.startFrame = startFrame(start.offset, start.buffer->sampleRate, start.buffer->frameLength);
    // An empty buffer completes without an error and leaves the sound already playing alone.
    if (start.buffer->frameLength <= 0) return call(nullptr);

    // Done before the claim, so the old sound fades on its own voice while the new one takes a
    // free voice: with voice 0 playing and the rest free, the new sound gets voice 1. Free voices
    // whose node is still active are silenced.
    for (std::size_t i = 0; i < pool_.states.size(); ++i) {
        const VoiceState s = pool_.states[i];
        if (s.kind == VoiceKind::playing) fadeOut(int(i));
        else if (s.kind == VoiceKind::free && engine_->nodeActive(int(i))) engine_->stopNode(int(i));
    }
    const VoicePool::Claim claim = pool_.claim();
    if (claim.ready) return playNow(start, claim.index, claim.token);
    start.token = claim.token;
    // The start waits here until the engine reports the end of the ramp, and ramped then picks it
    // up by voice and token.
    steals_[claim.index] = std::make_shared<Start>(std::move(start));
    engine_->ramp(claim.index, claim.token);
}

void SamplePlayer::ramped(int voice, std::uint64_t token) {
    const auto found = steals_.find(voice);
    if (found == steals_.end() || found->second->token != token) return;
    const std::shared_ptr<Start> start = found->second;
    // Taken out before anything else runs, since a completion may start another sound that waits
    // on the same voice.
    steals_.erase(found);
    if (order_.isCurrent(start->request) && pool_.states[std::size_t(voice)] == VoiceState{VoiceKind::playing, token})
        return playNow(*start, voice, token);
    // Reached when a newer request or a stop came during the ramp. The node is stopped only if the
    // voice is still held under this token; otherwise it has moved on to something else.
    if (pool_.abandon(voice, token)) engine_->stopNode(voice);
    if (start->completion) start->completion(nullptr);
}

void SamplePlayer::playNow(const Start& start, int voice, std::uint64_t token) {
    const AudioPCMBuffer& buffer = *start.buffer;
    const double rate = buffer.sampleRate;
    // The tail is silence in frames of the buffer's rate, and a negative one counts as none. It is
    // used only when looping.
    const auto tailFrames = std::llround(std::max(start.tail, 0.0) * rate);
    NodeSound sound;
    sound.rate = start.rate;
    sound.cents = start.cents;
    sound.gainDB = start.gainDB;
    sound.token = token;
    double gap = 0;
    if (loops_) {
        // A late start plays the rest, its gap, then whole passes, so the
        // playhead's count of gaps stays right.
        if (start.startFrame > 0) {
            // With a 2 s buffer, a start at 0.5 s and a 0.25 s tail, this plays 1.5 s and the gap;
            // each loop pass after it lasts 2.25 s.
            sound.material = start.buffer;
            sound.materialStart = start.startFrame;
            sound.materialTail = tailFrames;
        }
        sound.loop = start.buffer;
        sound.loopTail = tailFrames;
        gap = start.tail > 0 ? start.tail : 0;
    } else {
        sound.material = start.buffer;
        sound.materialStart = start.startFrame;
    }
    engine_->stopNode(voice);
    engine_->play(voice, std::move(sound));
    voiceSample_[std::size_t(voice)] = start.sampleID;

    PlaybackState state;
    state.playing = PlaybackState::Playing{start.sampleID, now_()};
    // Taken from the frame really used, not the asked offset, so a clamped start is shown where it
    // sounds.
    state.startSeconds = start.origin + double(start.startFrame) / rate;
    // The end as a source second, not a length: a 3 s region from second 10 gives 13.
    state.duration = start.origin + double(buffer.frameLength) / rate;
    state.rate = start.rate;
    state.tracksPlayhead = start.tracksPlayhead;
    state.looping = loops_;
    state.loopFrom = start.origin;
    state.loopGap = gap;
    report(state);
    if (start.completion) start.completion(nullptr);
}

void SamplePlayer::fadeOut(int voice) {
    VoiceState& s = pool_.states[std::size_t(voice)];
    if (s.kind != VoiceKind::playing) return;
    // The new token makes a late finished event of the old sound miss, so it cannot free the voice
    // during its fade.
    s = {VoiceKind::fading, ++pool_.lastToken};
    engine_->fadeOut(voice, s.token);
}

void SamplePlayer::finished(int voice, std::uint64_t token) {
    if (pool_.states[std::size_t(voice)] != VoiceState{VoiceKind::playing, token}) return;
    pool_.states[std::size_t(voice)] = {};
    // Goes idle only if the reported sound is the one this voice played.
    if (state_.isPlaying(voiceSample_[std::size_t(voice)])) report({});
}

// Fading voices are left to end by themselves, whichever way the playing ones are stopped. The
// idle state is reported even if no engine was ever built.
void SamplePlayer::stop(bool fade) {
    order_.stop();
    cancelDecode();
    if (engine_) {
        for (std::size_t i = 0; i < pool_.states.size(); ++i) {
            VoiceState& s = pool_.states[i];
            if (s.kind == VoiceKind::playing) {
                if (fade) {
                    fadeOut(int(i));
                } else {
                    s = {};
                    engine_->stopNode(int(i));
                }
            } else if (s.kind == VoiceKind::free && engine_->nodeActive(int(i))) {
                engine_->stopNode(int(i));
            }
        }
    }
    report({});
}

// The lost sound is not resumed: voices and waiting starts are dropped and the idle state is
// reported before the output is tried again.
void SamplePlayer::restartEngine() {
    if (!engine_) return;
    order_.stop();
    cancelDecode();
    engine_->stop();
    pool_.releaseAll();
    steals_.clear();
    report({});
    try {
        engine_->start();
    } catch (const std::exception& error) {
        // The next play starts it again.
        Log::goingPast(Log::playback(), "The output could not be started again after a stop", error);
    }
}

void SamplePlayer::report(PlaybackState state) {
    // Stored before the observer is called, so an observer that asks the player sees the new
    // state.
    state_ = std::move(state);
    if (observer_) observer_(state_);
}

}  // namespace velk
