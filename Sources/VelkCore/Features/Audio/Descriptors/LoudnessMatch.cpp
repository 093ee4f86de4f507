/*
 * Measures how loud a sound is and turns that into a gain, and works out the playback rate and
 * pitch shift that fit a sample to a project. GatedLoudness cuts a run into blocks and keeps a
 * running sum and count of the mean squares that reach the gate, from which the decibels are read
 * at the end. LoudnessMatch measures a buffer's channels, derives one gain for them together and
 * scales the samples in place. TempoSync falls back to no change, 1 or 0, when an input is
 * missing.
 */
#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"

namespace velk {

// Writes one mean per started block, so `means` needs room for count / blockSize rounded up: 9,000
// samples give 9 values, the last from 808 samples.
void GatedLoudness::meanSquares(const float* samples, std::size_t count, float* means) {
    // Eight whole blocks side by side, one to a lane: each lane adds its
    // block's squares in sample order, exactly as the single sum below does,
    // but no block's additions wait on another's.
    constexpr std::size_t side = 8;
    std::size_t from = 0;
    for (; from + side * blockSize <= count; from += side * blockSize) {
        const float* x = samples + from;
#if defined(__SSE2__)
        // Four samples of each block at a time, turned so that each vector
        // holds one sample position of four blocks.
        __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
        const auto addFour = [&](__m128& sums, const float* first) {
            __m128 a = _mm_loadu_ps(first), b = _mm_loadu_ps(first + blockSize);
            __m128 c = _mm_loadu_ps(first + 2 * blockSize), d = _mm_loadu_ps(first + 3 * blockSize);
            a = _mm_mul_ps(a, a);
            b = _mm_mul_ps(b, b);
            c = _mm_mul_ps(c, c);
            d = _mm_mul_ps(d, d);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            // After the transpose, a holds sample i of four blocks, b sample i + 1, and so on.
            // They are added one after another, not in pairs, because float addition rounds by
            // order and a regrouped sum could differ from the scalar one.
            sums = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(sums, a), b), c), d);
        };
        // blockSize must stay a multiple of 4, or the last step would read past the end of each
        // block.
        for (std::size_t i = 0; i < blockSize; i += 4) {
            addFour(low, x + i);
            addFour(high, x + 4 * blockSize + i);
        }
        alignas(16) float sums[side];
        _mm_store_ps(sums, low);
        _mm_store_ps(sums + 4, high);
#else
        float sums[side] = {};
        for (std::size_t i = 0; i < blockSize; ++i)
            for (std::size_t k = 0; k < side; ++k) sums[k] += x[k * blockSize + i] * x[k * blockSize + i];
#endif
        for (std::size_t k = 0; k < side; ++k) means[k] = sums[k] / float(blockSize);
        means += side;
    }
    for (; from < count; from += blockSize) {
        // A short last block is divided by its own length, so the samples it lacks do not make it
        // quieter.
        const std::size_t n = std::min(blockSize, count - from);
        float squares = 0.0f;
        for (std::size_t i = from; i < from + n; ++i) squares += samples[i] * samples[i];
        *means++ = squares / float(n);
    }
}

void GatedLoudness::add(const float* samples, std::size_t count) {
    constexpr std::size_t runBlocks = 8;
    float means[runBlocks];
    // Steps of eight whole blocks keep the means in a small stack array; only the last step can be
    // shorter.
    for (std::size_t from = 0; from < count; from += runBlocks * blockSize) {
        const std::size_t n = std::min(runBlocks * blockSize, count - from);
        meanSquares(samples + from, n, means);
        for (std::size_t k = 0; k * blockSize < n; ++k) addMeanSquare(means[k]);
    }
}

double GatedLoudness::decibels() const { return active_ > 0 ? 10.0 * std::log10(sum_ / double(active_)) : -120.0; }

namespace LoudnessMatch {

float gainDB(std::optional<double> loudnessDB, std::optional<double> peakDB) {
    if (!loudnessDB || !(*loudnessDB > absentDB)) return 0;
    double g = std::clamp(targetDB - *loudnessDB, -maxCutDB, maxBoostDB);
    // The peak can lower the gain but not raise it: a loudness of -30 asks for +12 dB, a peak of
    // -6 allows 5, so the result is 5. The outer max keeps a very high peak from cutting more than
    // maxCutDB.
    if (peakDB && *peakDB > absentDB) g = std::max(std::min(g, ceilingDB - *peakDB), -maxCutDB);
    return static_cast<float>(g);
}

float gainDB(const std::vector<std::vector<float>>& channels) {
    if (channels.empty() || channels.front().empty()) return 0;
    const std::size_t n = channels.front().size();
    const auto count = static_cast<float>(channels.size());
    std::vector<float> mix(n, 0.0f);
    float peak = 0;
    for (const auto& channel : channels) {
        const std::size_t length = std::min(channel.size(), n);
        for (std::size_t k = 0; k < length; ++k) {
            mix[k] += channel[k] / count;
            // The peak is taken from the single channels, not the mix: opposite channels cancel in
            // the mix, yet each must stay under the ceiling.
            peak = std::max(peak, std::fabs(channel[k]));
        }
    }
    if (peak <= 1e-6f) return 0;
    float mixPeak = 1e-6f;
    for (float v : mix) mixPeak = std::max(mixPeak, std::fabs(v));
    const double loudness = DescriptorAnalyzer::activeLoudness(mix, mixPeak);
    return gainDB(loudness, 20.0 * std::log10(static_cast<double>(peak)));
}

float apply(AudioPCMBuffer& buffer) {
    if (buffer.format != AudioPCMBuffer::SampleFormat::float32 || buffer.frameLength <= 0 || buffer.channels <= 0)
        return 0;
    const auto frames = static_cast<std::size_t>(buffer.frameLength);
    const auto channelCount = static_cast<std::size_t>(buffer.channels);
    // Where sample k of channel c lives.
    auto at = [&](std::size_t c, std::size_t k) -> float& {
        return buffer.interleaved ? buffer.floats[k * channelCount + c]
                                  : buffer.floats[c * static_cast<std::size_t>(buffer.frameCapacity) + k];
    };
    // Planar channels start frameCapacity apart, but the last needs only its frames: 2 channels
    // with capacity 1,000 and 600 frames need 1,600 floats.
    const std::size_t needed = buffer.interleaved ? frames * channelCount
                                                  : (channelCount - 1) * static_cast<std::size_t>(buffer.frameCapacity) + frames;
    if (buffer.floats.size() < needed) return 0;
    std::vector<std::vector<float>> channels(channelCount, std::vector<float>(frames));
    for (std::size_t c = 0; c < channelCount; ++c)
        for (std::size_t k = 0; k < frames; ++k) channels[c][k] = at(c, k);
    const float g = gainDB(channels);
    if (std::fabs(g) <= negligibleDB) return 0;
    const auto scale = static_cast<float>(std::pow(10.0, static_cast<double>(g) / 20.0));
    for (std::size_t c = 0; c < channelCount; ++c)
        for (std::size_t k = 0; k < frames; ++k) at(c, k) *= scale;
    return g;
}

}  // namespace LoudnessMatch

namespace TempoSync {

namespace {

constexpr double minimumBPM = 20;

std::optional<int> pitchClass(std::string_view name) {
    for (int i = 0; i < 12; ++i)
        if (name == NoteNames::pitchClasses[i]) return i;
    return std::nullopt;
}

}  // namespace

float rate(std::optional<double> sampleBPM, std::optional<double> projectBPM) {
    if (!sampleBPM || !projectBPM || !(*sampleBPM > minimumBPM) || !(*projectBPM > minimumBPM)) return 1.0f;
    const double r = *projectBPM / *sampleBPM;
    double chosen = r;
    if (std::fabs(std::log2(r / 2)) < std::fabs(std::log2(chosen))) chosen = r / 2;
    // A sample at 170 and a project at 90 give r = 0.53; doubled it is 1.06, nearer to 1 in
    // octaves, and is taken. Only one octave is tried, so 30 against 150 goes from 5 to 2.5 and is
    // then held to 2.
    if (std::fabs(std::log2(r * 2)) < std::fabs(std::log2(chosen))) chosen = r * 2;
    return static_cast<float>(std::clamp(chosen, 0.5, 2.0));
}

int semitones(const std::optional<std::string>& sampleKey, const std::optional<std::string>& projectTonic) {
    if (!sampleKey || !projectTonic) return 0;
    const auto tonic = DescriptorFilter::tonicOf(*sampleKey);
    if (!tonic) return 0;
    const auto i = pitchClass(*tonic);
    const auto j = pitchClass(*projectTonic);
    if (!i || !j) return 0;
    int d = (*j - *i) % 12;  // the sign of j - i
    // B to C is 0 - 11 = -11, which becomes +1. A tritone keeps its sign: C to F# is +6, F# to C
    // is -6.
    if (d > 6) d -= 12;
    if (d < -6) d += 12;
    return d;
}

}  // namespace TempoSync

}  // namespace velk
