/*
 * Turns a base sound into what a melody note plays, in two stages: pitched() changes its speed,
 * then shaped() cuts it to the note's duration, scales it and fades its edges. pitched() first
 * shortens a long base through head(), so no more is rendered than the result needs. head() and
 * pitched() may return the buffer they were given, so a result can be shared with other holders.
 */
#include "VelkCore/Features/Music/Melody/MelodyVoice.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"

namespace velk {

// Over root 60, note 72 gives 12, while note 30 gives -30, limited to -24.
std::int64_t MelodyVoice::semitones(std::int64_t note, std::int64_t root) {
    return std::clamp(note - root, -tuneRange, tuneRange);
}

namespace {

// Each channel's first `frames` samples of `from` into `to`, either layout.
template <class T>
void copyHead(const std::vector<T>& from, std::vector<T>& to, const AudioPCMBuffer& source, std::int64_t capacity,
              std::int64_t frames) {
    // Skipping an empty vector lets head() call this for all three sample types without asking
    // which one the buffer uses.
    if (from.empty()) return;
    if (source.interleaved) {
        std::copy_n(from.begin(), frames * source.channels, to.begin());
        return;
    }
    // Planar channels start at multiples of each buffer's own capacity: from capacity 1000 into
    // 300, channel 1 is read at 1000 and written at 300.
    for (int c = 0; c < source.channels; ++c)
        std::copy_n(from.begin() + c * source.frameCapacity, frames, to.begin() + c * capacity);
}

}  // namespace

std::shared_ptr<const AudioPCMBuffer> MelodyVoice::head(const std::shared_ptr<const AudioPCMBuffer>& buffer,
                                                        std::int64_t frames) {
    if (!buffer || frames <= 0 || frames >= buffer->frameLength) return buffer;
    auto made = AudioPCMBuffer::make(buffer->format, buffer->interleaved, buffer->sampleRate, buffer->channels, frames);
    if (!made) return buffer;
    made->frameLength = frames;
    copyHead(buffer->floats, made->floats, *buffer, frames, frames);
    copyHead(buffer->int16s, made->int16s, *buffer, frames, frames);
    copyHead(buffer->int32s, made->int32s, *buffer, frames, frames);
    return std::make_shared<const AudioPCMBuffer>(std::move(*made));
}

std::shared_ptr<const AudioPCMBuffer> MelodyVoice::pitched(const std::shared_ptr<const AudioPCMBuffer>& buffer,
                                                           std::int64_t semitones, std::optional<double> upTo) {
    if (semitones == 0 || !buffer) return buffer;
    std::shared_ptr<const AudioPCMBuffer> from = buffer;
    if (upTo && std::isfinite(*upTo)) {
        // Source frames used up by the wanted result: 2 s at 44100 Hz takes 176400 frames at +12
        // semitones, and 44100 at -12.
        const double needed = std::ceil(std::pow(2.0, double(semitones) / 12.0) * std::max(*upTo, 0.0) *
                                        buffer->sampleRate);
        // Compared as doubles, so a huge upTo is never converted to an integer it would not fit.
        if (needed + 3 < double(buffer->frameLength)) from = head(buffer, std::int64_t(needed) + 3);
    }
    SampleEdit edit;
    edit.speedSemitones = double(semitones);
    try {
        return EditRender::apply(from, edit);
    } catch (const AudioDecodeError&) {
        return nullptr;
    }
}

std::shared_ptr<const AudioPCMBuffer> MelodyVoice::shaped(const AudioPCMBuffer& sound, double duration,
                                                          float velocity) {
    const std::int64_t n = AudioTime::frameCount(duration, sound.sampleRate, RoundingRule::toNearestOrAwayFromZero);
    if (sound.frameLength <= 0 || !sound.isPlanarFloat()) return nullptr;
    // A note longer than the sound gets the sound's own length, with no silence added.
    const std::int64_t length = n <= 0 ? 1 : std::min(n, sound.frameLength);
    auto made = AudioPCMBuffer::makeProcessing(sound.sampleRate, sound.channels, length);
    if (!made) return nullptr;
    made->frameLength = length;
    // Infinite velocities also count as full. std::clamp alone would let a NaN through into the
    // samples.
    const float gain = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 1.0f;
    for (int c = 0; c < sound.channels; ++c) {
        const float* from = sound.floatChannel(c);
        float* to = made->floatChannel(c);
        for (std::int64_t f = 0; f < length; ++f) to[f] = from[f] * gain;
    }
    // At 44100 Hz, a half-second note on a one-second sound compares 22050 with 44100 and fades
    // out; a two-second note keeps the sound's own ending.
    const bool cutShort = std::max<std::int64_t>(n, 1) < sound.frameLength;
    TrimRender::applyFades(*made, 0.003, cutShort ? 0.012 : 0);
    return std::make_shared<const AudioPCMBuffer>(std::move(*made));
}

}  // namespace velk
