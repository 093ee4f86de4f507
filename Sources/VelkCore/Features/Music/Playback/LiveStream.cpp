/*
 * Turns appended stereo audio into buffers with exact start frames on a one-node group, and
 * records for each accepted buffer where it lies, how many source frames it stands for and which
 * tags are due with it. append schedules a block directly or feeds it to the stretcher, whose
 * output comes in other lengths, so source frames and tags are carried until a buffer takes them.
 * consumedFrames measures those records against the engine's frame count, and takePlayed removes
 * them once heard. Ask hasRoom before each append.
 */
#include "VelkCore/Features/Music/Playback/LiveStream.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Features/Music/Playback/TimeStretcher.hpp"

namespace velk {

namespace {

constexpr std::size_t liveStretchBlock = 4096;

}  // namespace

LiveStream::LiveStream(AudioEngine& engine) : engine_(engine), group_(std::make_unique<NodeGroup>(1)) {
    engine_.addGroup(*group_);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
LiveStream::~LiveStream() = default;

// Latency in seconds becomes frames: 0.01 s at 48000 is 480.
std::int64_t LiveStream::latencyFrames() const {
    return std::int64_t(std::llround(engine_.output().latency() * engine_.sampleRate()));
}

// Collecting first matters, since a finished buffer counts as held until then. The playing buffer
// counts too: the limit is 8 when bypassed and 4 with a stage.
bool LiveStream::hasRoom() {
    group_->collect();
    // One block through the stage can come out as several buffers.
    return group_->heldBuffers() < (stretcher_ ? NodeGroup::queueCapacity / 2 : NodeGroup::queueCapacity);
}

bool LiveStream::schedule(const float* left, const float* right, std::int64_t frames) {
    auto buffer = AudioPCMBuffer::makeProcessing(engine_.sampleRate(), 2, frames);
    if (!buffer) throw AudioDecodeError::empty();
    buffer->frameLength = frames;
    std::copy_n(left, frames, buffer->floatChannel(0));
    std::copy_n(right, frames, buffer->floatChannel(1));
    // Starting exactly where the last buffer ends leaves no gap: 480 frames at 10000 put the next
    // at 10480. After a dry spell or a stop the rendered frame is the larger and wins.
    const std::int64_t start = std::max(nextFrame_, engine_.renderedFrames());
    if (!group_->schedule(0, std::make_shared<const AudioPCMBuffer>(std::move(*buffer)), start)) return false;
    // The carried frames and tags are taken only after the group has accepted the buffer. The
    // first buffer of a stretched pass takes them all; later ones of that pass record 0 source
    // frames and no tags.
    pending_.push_back({start, frames, std::exchange(carriedSource_, 0), std::exchange(carriedTags_, {})});
    nextFrame_ = start + frames;
    return true;
}

bool LiveStream::append(std::span<const float> left, std::span<const float> right, Tag tag) {
    group_->collect();
    const auto frames = std::int64_t(std::min(left.size(), right.size()));
    // An empty block counts as accepted, but its tag is not kept and takePlayed never returns it.
    if (frames == 0) return true;
    if (!stretcher_) {
        // Assigned, not added, so a block refused for lack of room leaves nothing behind to be
        // counted twice when it is appended again.
        carriedSource_ = frames;
        carriedTags_ = {tag};
        return schedule(left.data(), right.data(), frames);
    }
    // Carried before stretching, so the first buffer this call produces can already take them.
    carriedSource_ += frames;
    carriedTags_.push_back(tag);
    stretch(left.first(std::size_t(frames)), right.first(std::size_t(frames)), tag.last);
    return true;
}

void LiveStream::stretch(std::span<const float> left, std::span<const float> right, bool last) {
    const float* in[2] = {left.data(), right.data()};
    stretcher_->process(in, left.size(), last);
    for (;;) {
        const int available = stretcher_->available();
        if (available <= 0) break;
        const auto count = std::min<std::size_t>(std::size_t(available), liveStretchBlock);
        stretched_.resize(2 * liveStretchBlock);
        float* out[2] = {stretched_.data(), stretched_.data() + liveStretchBlock};
        const auto got = std::int64_t(stretcher_->retrieve(out, count));
        std::int64_t from = 0;
        // The delay may span several reads: with 1000 to drop and 600 read, nothing is scheduled
        // and 400 remain; a next read of 4096 then schedules 3696.
        if (discard_ > 0) {
            from = std::min(discard_, got);
            discard_ -= from;
        }
        if (got > from) schedule(out[0] + from, out[1] + from, got - from);
    }
    // The stage's last frames carry what is left over to be heard.
    if (last && !carriedTags_.empty() && pending_.empty()) {
        // Tags travel only with a buffer, so with none pending one silent frame is queued to bring
        // the last ones back through takePlayed.
        const float silence[1] = {0};
        schedule(silence, silence, 1);
    } else if (last && !carriedTags_.empty()) {
        // No later output will come to take the remainder, so the newest buffer adds it to its own
        // share.
        pending_.back().sourceFrames += std::exchange(carriedSource_, 0);
        for (const Tag& tag : std::exchange(carriedTags_, {})) pending_.back().tags.push_back(tag);
    }
}

// Anything the stage still holds is dropped, along with its carried frames and tags; buffers
// already scheduled are untouched. Rate 2 gives a time ratio of 0.5, half the length, and 1200
// cents give a pitch scale of 2.
void LiveStream::resetStretcher() {
    carriedSource_ = 0;
    carriedTags_.clear();
    if (!stretcher_) return;
    stretcher_->reset();
    stretcher_->setTimeRatio(1.0 / rate_);
    stretcher_->setPitchScale(std::pow(2.0, cents_ / 1200.0));
    // Primed with the stage's start pad of silence; as much is dropped from
    // its first output.
    std::vector<float> zeros(liveStretchBlock, 0.0f);
    const float* in[2] = {zeros.data(), zeros.data()};
    // Fed in runs of at most one block: a pad of 5000 goes in as 4096 and 904. The silence is not
    // added to carriedSource_, so consumedFrames never counts it.
    for (std::size_t pad = stretcher_->getPreferredStartPad(); pad > 0;) {
        const std::size_t n = std::min(pad, liveStretchBlock);
        stretcher_->process(in, n, false);
        pad -= n;
    }
    discard_ = std::int64_t(stretcher_->getStartDelay());
}

// The rate is a divisor and must be above 0. Buffers already queued keep the old setting and play
// out.
void LiveStream::setTimePitch(double rate, double cents) {
    rate_ = rate;
    cents_ = cents;
    if (rate == 1 && cents == 0) {
        stretcher_.reset();
        return;
    }
    if (!stretcher_) {
        // None without Rubber Band: the stream plays as it is.
        stretcher_ = TimeStretcher::make(std::size_t(engine_.sampleRate()), 2, 1.0 / rate, std::pow(2.0, cents / 1200.0));
        if (stretcher_) stretcher_->setMaxProcessSize(liveStretchBlock);
    }
    resetStretcher();
}

void LiveStream::stop() {
    group_->stopAll();
    group_->collect();
    pending_.clear();
    // Zero lets the next block start at the engine's rendered frame instead of after audio that
    // was dropped.
    nextFrame_ = 0;
    heardFrames_ = 0;
    resetStretcher();
}

void LiveStream::setGain(float gain) {
    gain_ = gain;
    group_->setNodeVolume(0, gain);
}

void LiveStream::setVolume(float volume) { group_->setVolume(volume); }

float LiveStream::volume() const { return group_->volume(); }

// Each pending buffer counts in proportion to its rendered part: if 4096 source frames became 2048
// and 512 of those are rendered, 1024 count. The division holds because schedule is only called
// with at least one frame.
std::int64_t LiveStream::consumedFrames() const {
    const std::int64_t rendered = engine_.renderedFrames();
    // Frames the time-pitch stage holds back count as taken: it gives
    // nothing until it has a window's worth.
    double consumed = double(heardFrames_ + (stretcher_ ? carriedSource_ : 0));
    for (const Pending& block : pending_) {
        const std::int64_t played = std::clamp<std::int64_t>(rendered - block.start, 0, block.frames);
        consumed += double(played) * double(block.sourceFrames) / double(block.frames);
    }
    return std::int64_t(consumed);
}

// A buffer counts as heard when its end lies the latency behind the rendered frame: with 480
// frames of latency, one covering 0 to 1000 is returned once 1480 are rendered. Its source frames
// move to heardFrames_ as it leaves pending_, so the consumedFrames total does not jump.
std::vector<LiveStream::Tag> LiveStream::takePlayed() {
    group_->collect();
    std::vector<Tag> played;
    const std::int64_t heard = engine_.renderedFrames() - latencyFrames();
    while (!pending_.empty() && pending_.front().start + pending_.front().frames <= heard) {
        played.insert(played.end(), pending_.front().tags.begin(), pending_.front().tags.end());
        heardFrames_ += pending_.front().sourceFrames;
        pending_.pop_front();
    }
    return played;
}

}  // namespace velk
