/*
 * Describes a sound by fixed statistics of its mel spectrogram, with no model to load. The two
 * entry points check the size, convert the valid frames from decibels to power and pass both forms
 * to embedFromPointers; they differ in who owns the power buffer. That function gathers statistics
 * per band and per frame, then writes three blocks of band values and eight values about the whole
 * sound. The places and scales make up the meaning of a vector, so changing one makes new vectors
 * incomparable with stored ones.
 */
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"

#include <array>
#include <cmath>
#include <memory>

#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "csimd.h"

namespace velk {

void HandcraftedEmbedder::powerFromDecibels(const float* mel, std::int64_t count, float* power) {
    // One multiply pass, then one exponential pass, so the compiler vectorises both.
    for (std::int64_t i = 0; i < count; ++i) power[i] = mel[i] * dbToLn;
    // Works on what the first pass left in power, so the passes cannot be swapped.
    for (std::int64_t i = 0; i < count; ++i) power[i] = std::exp(power[i]);
}

std::vector<float> HandcraftedEmbedder::embed(const MelSpectrogram& mel) const {
    const std::int64_t frames = FrontEndConfig::builtIn.frameCount();
    // The size of values is checked besides the two dimensions, because the code below reads
    // through a bare pointer.
    if (mel.bands != bands || mel.frames != frames || static_cast<std::int64_t>(mel.values.size()) != frames * bands ||
        mel.validFrames < 0 || mel.validFrames > frames)
        throw ModelPredictionError("built-in", "was given a spectrogram of the wrong size");
    // No valid frames still counts as one, since the statistics divide by the frame count and read
    // the last frame.
    const std::int64_t valid = std::max<std::int64_t>(mel.validFrames, 1);
    std::vector<float> power(static_cast<std::size_t>(valid * bands));
    powerFromDecibels(mel.values.data(), valid * bands, power.data());
    return embedFromPointers(mel.values.data(), power.data(), valid, mel.validSeconds, bands, vectorLength);
}

std::vector<float> HandcraftedEmbedder::embedRawMel(const float* mel, std::int64_t count, std::int64_t validFrames,
                                                    double validSeconds, FloatBuffer& scratch) const {
    const std::int64_t frames = FrontEndConfig::builtIn.frameCount();
    if (count != frames * bands || validFrames < 0 || validFrames > frames)
        throw ModelPredictionError("built-in", "was given a spectrogram of the wrong size");
    const std::int64_t valid = std::max<std::int64_t>(validFrames, 1);
    // The caller's buffer is reused from call to call, so two threads must not share one scratch.
    float* power = scratch.pointer(valid * bands);
    powerFromDecibels(mel, valid * bands, power);
    return embedFromPointers(mel, power, valid, validSeconds, bands, vectorLength);
}

std::vector<float> HandcraftedEmbedder::embedFromPointers(const float* mel, const float* power,
                                                          std::int64_t validFrames, double validSeconds,
                                                          std::int64_t bandCount, std::int64_t dimension) {
    std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(dimension, 0)), 0.0f);
    const std::int64_t v = validFrames;
    const std::int64_t b = bandCount;
    // Sizes that do not fit give zeros of the asked length, not an error. With 64 bands the
    // dimension must be 200.
    if (v < 1 || b < 1 || dimension != 3 * b + 8) return out;

    // Band statistics then frame statistics; small enough for the stack most of the time.
    const std::size_t scratchFloats = static_cast<std::size_t>(3 * b + 3 * v);
    std::array<float, 256> stackScratch;
    std::unique_ptr<float[]> heapScratch;
    float* scratch = stackScratch.data();
    // With 64 bands, 21 frames need 255 floats and stay on the stack; 22 need 258 and go to the
    // heap.
    if (scratchFloats > stackScratch.size()) {
        heapScratch = std::make_unique<float[]>(scratchFloats);
        scratch = heapScratch.get();
    }
    float* bandMean = scratch;
    float* bandStd = bandMean + b;
    float* bandMax = bandStd + b;
    float* level = bandMax + b;
    float* centroid = level + v;
    float* flatness = centroid + v;
    csimd_handcrafted_mel_stats(mel, power, static_cast<std::int32_t>(v), static_cast<std::int32_t>(b), bandMean,
                                bandStd, bandMax, level, centroid, flatness);

    // The strict comparison keeps the earliest of equally loud frames.
    std::int64_t loudest = 0;
    for (std::int64_t i = 1; i < v; ++i)
        if (level[i] > level[loudest]) loudest = i;
    const float peakLevel = level[loudest];
    // Frames from the peak to the first one more than 30 below it, or to the end if none is.
    // Levels -60, -5, -20, -40 peak at frame 1 and pass -35 at frame 3, so decay is 2; it is never
    // below 1.
    std::int64_t decay = v - loudest;
    for (std::int64_t i = loudest; i < v; ++i)
        if (level[i] < peakLevel - 30.0f) {
            decay = i - loudest;
            break;
        }

    float centroidSum = 0, flatnessSum = 0;
    for (std::int64_t i = 0; i < v; ++i) {
        centroidSum += centroid[i];
        flatnessSum += flatness[i];
    }
    const float fv = static_cast<float>(v);
    const float centroidMean = centroidSum / fv;
    float spread = 0;
    for (std::int64_t i = 0; i < v; ++i) spread += (centroid[i] - centroidMean) * (centroid[i] - centroidMean);
    const float centroidStd = std::sqrt(spread / fv);

    for (std::int64_t i = 0; i < b; ++i) {
        out[static_cast<std::size_t>(i)] = bandMean[i] / 50.0f;
        out[static_cast<std::size_t>(b + i)] = bandStd[i] / 25.0f;
        out[static_cast<std::size_t>(2 * b + i)] = bandMax[i] / 50.0f;
    }
    float* tail = out.data() + 3 * b;
    tail[0] = static_cast<float>(loudest) * 0.01f;
    // The logarithm squeezes long decays: 9 frames give 0.5 and 99 give 1.
    tail[1] = 0.5f * std::log10(static_cast<float>(decay) * 0.01f * 100.0f + 1.0f);
    tail[2] = 0.5f * std::log10(static_cast<float>(validSeconds) * 100.0f + 1.0f);
    tail[3] = 2.0f * centroidMean;
    tail[4] = 4.0f * centroidStd;
    tail[5] = flatnessSum / fv;
    tail[6] = peakLevel / 50.0f;
    // Zero when the sound ends at its peak, negative otherwise: ending 30 below it gives -0.3.
    tail[7] = (level[v - 1] - peakLevel) / 100.0f;
    return out;
}

}  // namespace velk
