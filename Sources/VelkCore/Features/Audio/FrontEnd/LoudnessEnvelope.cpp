// Loudness envelopes: from a WAV file's bytes, and streamed through AudioFile.
#include "VelkCore/Features/Audio/FrontEnd/LoudnessEnvelope.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "csimd.h"

namespace velk {

namespace {

// The floor of 1e-9 turns silence into -180 dB instead of minus infinity. An RMS of 1 gives 0 dB.
float levelDB(double sumOfSquares, std::int64_t frames) {
    const double rms = std::sqrt(sumOfSquares / double(std::max<std::int64_t>(frames, 1)));
    return float(20.0 * std::log10(std::max(rms, 1e-9)));
}

// Full windows, plus a trailing partial one of more than half a window.
std::int64_t levelCount(std::int64_t frames, std::int64_t window) {
    // With a window of 100, 250 frames give 2 levels and 251 give 3; a file of 50 frames or fewer
    // gives none.
    return frames / window + (frames % window > window / 2 ? 1 : 0);
}

// A whole number of windows close to ten seconds.
std::int64_t blockFrames(double rate, std::int64_t window) {
    // At 44100 Hz with a window of 4096, 107 windows fit, so the block is 438272 frames. A window
    // longer than ten seconds becomes the block itself.
    const double tenSeconds = std::floor(rate * 10.0);
    return std::max(window, std::int64_t(std::floor(tenSeconds / double(window))) * window);
}

}  // namespace

LoudnessEnvelope MappedWav::loudnessEnvelope(double hop) const {
    const std::int64_t window =
        std::max<std::int64_t>(1, AudioTime::frameCount(hop, sampleRate, RoundingRule::toNearestOrAwayFromZero));
    LoudnessEnvelope envelope;
    // The hop is recomputed from the whole-frame window, so index times hop matches the measured
    // positions even when the requested hop was not a whole number of frames.
    envelope.hop = double(window) / sampleRate;
    envelope.duration = double(totalFrames) / sampleRate;
    const std::int64_t expected = levelCount(totalFrames, window);
    // Too short for a level: hop and duration are still set. Returning here also keeps an empty
    // file from reaching the block loop with a step of 0.
    if (expected == 0) return envelope;
    // These two encodings have no case in the kernel switch below, whose default reads the bytes
    // as 32-bit float. A new encoding needs its own case or a place here.
    if (encoding == Encoding::pcm8 || encoding == Encoding::pcm32) {
        auto chunked = loudnessEnvelopeChunked(window);
        chunked.hop = envelope.hop;
        chunked.duration = envelope.duration;
        return chunked;
    }
    auto kernel = [&](const std::uint8_t* frames, std::int64_t count, float* out) -> std::int64_t {
        switch (encoding) {
        case Encoding::pcm16: return csimd_loudness_envelope_pcm16(frames, channels, count, window, out);
        case Encoding::pcm24: return csimd_loudness_envelope_pcm24(frames, channels, count, window, out);
        default: return csimd_loudness_envelope_f32_interleaved(frames, channels, count, window, out);
        }
    };
    // Room for the whole windows plus one partial level; the final resize trims it.
    envelope.levelsDB.resize(std::size_t(totalFrames / window + 1));
    std::int64_t written = 0;
    if (const auto whole = data.whole()) {
        written = kernel(whole->data() + dataOffset, totalFrames, envelope.levelsDB.data());
    } else {
        // Positioned reads, one block of whole windows at a time: the windows
        // and their sums are the same as over the whole file.
        const std::int64_t block = std::min(blockFrames(sampleRate, window), totalFrames);
        // A block is a whole number of windows, or the entire file when that is shorter, so blocks
        // after the first also start on a window boundary.
        std::vector<std::uint8_t> bytes(std::size_t(block) * std::size_t(blockAlign));
        for (std::int64_t first = 0; first < totalFrames; first += block) {
            const std::int64_t n = std::min(block, totalFrames - first);
            // A file cut short since it was opened ends the envelope there.
            if (!data.read(dataOffset + first * blockAlign, bytes.data(), std::size_t(n * blockAlign))) break;
            written += kernel(bytes.data(), n, envelope.levelsDB.data() + written);
        }
    }
    // A last block shorter than half a window still gets a level from the
    // kernel (it cannot know it is not the whole file): the count cuts it.
    envelope.levelsDB.resize(std::size_t(std::min(written, expected)));
    return envelope;
}

// Decodes to one float per frame block by block and measures the windows here, without a loudness
// kernel.
LoudnessEnvelope MappedWav::loudnessEnvelopeChunked(std::int64_t window) const {
    LoudnessEnvelope envelope;
    envelope.hop = double(window) / sampleRate;
    envelope.duration = double(totalFrames) / sampleRate;
    const std::int64_t block = std::min(blockFrames(sampleRate, window), totalFrames);
    std::vector<float> mono(static_cast<std::size_t>(block));
    for (std::int64_t first = 0; first < totalFrames; first += block) {
        const std::int64_t n = std::min(block, totalFrames - first);
        // A failed decode ends the loop but keeps the levels gathered so far.
        if (!decodePCM(dataOffset + first * blockAlign, n, mono.data())) break;
        const bool last = first + n >= totalFrames;
        for (std::int64_t w = 0; w < n; w += window) {
            const std::int64_t len = std::min(window, n - w);
            // A short window can occur in the last block alone, and counts when longer than half a
            // window, the same rule as levelCount.
            if (len < window && !(last && len > window / 2)) break;
            double sum = 0.0;
            for (std::int64_t i = w; i < w + len; ++i) sum += double(mono[std::size_t(i)]) * mono[std::size_t(i)];
            envelope.levelsDB.push_back(levelDB(sum, len));
        }
    }
    return envelope;
}

namespace AudioDecoder {

// WAV files that MappedWav can open take the direct path; others are streamed through AudioFile.
LoudnessEnvelope loudnessEnvelope(const std::filesystem::path& url, double hop) {
    if (const auto wav = MappedWav::open(url)) return wav->loudnessEnvelope(hop);
    auto file = AudioFile::open(url);
    return loudnessEnvelope(*file, hop);
}

LoudnessEnvelope loudnessEnvelope(AudioFile& file, double hop) {
    const std::int64_t length = file.length();
    if (length < 1) throw AudioDecodeError::empty();
    const double rate = file.sampleRate();
    // Limiting the window to the file's length lets even a very short file fill one window.
    // Rounding is towards zero here, unlike the mapped path, so the two can differ by a frame.
    const std::int64_t window =
        std::clamp<std::int64_t>(AudioTime::frameCount(hop, rate, RoundingRule::towardZero), 1, length);
    // The capacity limit may break the whole-window block size, which is harmless here because a
    // partial window carries over between reads.
    const std::int64_t block = std::min(blockFrames(rate, window), AudioPCMBuffer::maxFrameCapacity);
    auto buffer = AudioPCMBuffer::makeProcessing(rate, file.channels(), std::min(block, length));
    if (!buffer) throw AudioDecodeError::conversion("buffer allocation");
    // A read can complete one window more than block / window when it starts with a carried-over
    // part; the second extra entry is spare.
    std::vector<float> levels(std::size_t(block / window + 2));
    std::vector<const float*> planes(std::size_t(file.channels()));
    for (int c = 0; c < file.channels(); ++c) planes[std::size_t(c)] = buffer->floatChannel(c);

    LoudnessEnvelope envelope;
    // Running sum and frame count of the unfinished window, passed by address to the kernel so
    // that windows can span reads.
    double sum = 0.0;
    std::int64_t inWindow = 0;
    std::int64_t consumed = 0;
    file.setFramePosition(0);
    while (consumed < length) {
        file.read(*buffer, std::min(buffer->frameCapacity, length - consumed));
        // An empty read before the stated length would otherwise repeat forever.
        if (buffer->frameLength == 0) break;
        const std::int64_t n = csimd_loudness_envelope_planar(planes.data(), std::uint32_t(file.channels()),
                                                              buffer->frameLength, window, &sum, &inWindow,
                                                              levels.data());
        envelope.levelsDB.insert(envelope.levelsDB.end(), levels.begin(), levels.begin() + n);
        consumed += buffer->frameLength;
    }
    // The leftover frames follow the half-window rule of levelCount.
    if (inWindow > window / 2) envelope.levelsDB.push_back(levelDB(sum, inWindow));
    envelope.hop = double(window) / rate;
    // Uses the file's stated length, even when reading stopped early.
    envelope.duration = double(length) / rate;
    return envelope;
}

}  // namespace AudioDecoder

}  // namespace velk
