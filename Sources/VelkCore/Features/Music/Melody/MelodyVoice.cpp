#include "VelkCore/Features/Music/Melody/MelodyVoice.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/Audio/AudioFile.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"

namespace velk {

std::int64_t MelodyVoice::semitones(std::int64_t note, std::int64_t root) {
    return std::clamp(note - root, -tuneRange, tuneRange);
}

std::shared_ptr<const AudioPCMBuffer> MelodyVoice::shaped(const AudioPCMBuffer& sound, double duration,
                                                          float velocity) {
    const std::int64_t n = AudioTime::frameCount(duration, sound.sampleRate, RoundingRule::toNearestOrAwayFromZero);
    if (sound.frameLength <= 0 || !sound.isPlanarFloat()) return nullptr;
    const std::int64_t length = n <= 0 ? 1 : std::min(n, sound.frameLength);
    auto made = AudioPCMBuffer::makeProcessing(sound.sampleRate, sound.channels, length);
    if (!made) return nullptr;
    made->frameLength = length;
    const float gain = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 1.0f;
    for (int c = 0; c < sound.channels; ++c) {
        const float* from = sound.floatChannel(c);
        float* to = made->floatChannel(c);
        for (std::int64_t f = 0; f < length; ++f) to[f] = from[f] * gain;
    }
    const bool cutShort = std::max<std::int64_t>(n, 1) < sound.frameLength;
    TrimRender::applyFades(*made, 0.003, cutShort ? 0.012 : 0);
    return std::make_shared<const AudioPCMBuffer>(std::move(*made));
}

}  // namespace velk
