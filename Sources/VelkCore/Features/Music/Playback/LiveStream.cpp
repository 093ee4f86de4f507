#include "VelkCore/Features/Music/Playback/LiveStream.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/Audio/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Audio/AudioFile.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"

namespace velk {

LiveStream::LiveStream(AudioEngine& engine) : engine_(engine), group_(std::make_unique<NodeGroup>(1)) {
    engine_.addGroup(*group_);
}

LiveStream::~LiveStream() = default;

std::int64_t LiveStream::latencyFrames() const {
    return std::int64_t(std::llround(engine_.output().latency() * engine_.sampleRate()));
}

bool LiveStream::hasRoom() {
    group_->collect();
    return group_->heldBuffers() < NodeGroup::queueCapacity;
}

bool LiveStream::append(std::span<const float> left, std::span<const float> right, Tag tag) {
    group_->collect();
    const auto frames = std::int64_t(std::min(left.size(), right.size()));
    if (frames == 0) return true;
    auto buffer = AudioPCMBuffer::makeProcessing(engine_.sampleRate(), 2, frames);
    if (!buffer) throw AudioDecodeError::empty();
    buffer->frameLength = frames;
    std::copy_n(left.data(), frames, buffer->floatChannel(0));
    std::copy_n(right.data(), frames, buffer->floatChannel(1));
    const std::int64_t start = std::max(nextFrame_, engine_.renderedFrames());
    if (!group_->schedule(0, std::make_shared<const AudioPCMBuffer>(std::move(*buffer)), start)) return false;
    pending_.push_back({start, frames, tag});
    nextFrame_ = start + frames;
    return true;
}

void LiveStream::stop() {
    group_->stopAll();
    group_->collect();
    pending_.clear();
    nextFrame_ = 0;
    heardFrames_ = 0;
}

void LiveStream::setGain(float gain) {
    gain_ = gain;
    group_->setNodeVolume(0, gain);
}

void LiveStream::setVolume(float volume) { group_->setVolume(volume); }

float LiveStream::volume() const { return group_->volume(); }

std::int64_t LiveStream::consumedFrames() const {
    const std::int64_t rendered = engine_.renderedFrames();
    std::int64_t consumed = heardFrames_;
    for (const Pending& block : pending_) consumed += std::clamp<std::int64_t>(rendered - block.start, 0, block.frames);
    return consumed;
}

std::vector<LiveStream::Tag> LiveStream::takePlayed() {
    group_->collect();
    std::vector<Tag> played;
    const std::int64_t heard = engine_.renderedFrames() - latencyFrames();
    while (!pending_.empty() && pending_.front().start + pending_.front().frames <= heard) {
        played.push_back(pending_.front().tag);
        heardFrames_ += pending_.front().frames;
        pending_.pop_front();
    }
    return played;
}

}  // namespace velk
