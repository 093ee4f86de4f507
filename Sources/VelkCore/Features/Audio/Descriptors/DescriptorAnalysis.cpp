/*
 * Derives levels, spectral centroid, tempo, pitch and key from one array of samples. The analyze
 * overloads funnel into the last one, which measures peak and loudness, fills the per-frame
 * buffers in a single spectral pass, and takes the centroid and tempo from them. assemble then
 * merges these with the file's hints and looks for a pitch or key only if no hint names one. The
 * buffers are members reused from call to call, so calls on one analyzer must not overlap.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/PitchKeyEstimator.hpp"
#include "csimd.h"

namespace velk {

namespace {

constexpr std::int64_t descriptorHop = 512;

}  // namespace

// The answer for silence and for input that cannot be measured. assemble also starts from it, so
// whatever it does not set stays empty.
SoundDescriptors DescriptorAnalyzer::quietRecord() {
    return SoundDescriptors{-120, -120, 0, 0, false, std::nullopt, 0, std::nullopt, std::nullopt};
}

void DescriptorAnalyzer::ensureFrameBuffers(std::int64_t n) {
    // The three buffers grow together, so the size of one speaks for all. They never shrink, and
    // entries past the current frame count may be left from a longer sound; readers must stop at
    // that count.
    if (static_cast<std::int64_t>(flux.size()) >= n) return;
    flux.assign(static_cast<std::size_t>(n), 0.0f);
    energy.assign(static_cast<std::size_t>(n), 0.0f);
    centroids.assign(static_cast<std::size_t>(n), 0.0f);
}

void DescriptorAnalyzer::ensureKeptRows(std::int64_t rows, std::int64_t stride, std::int64_t floats) {
    // Rounds up: 10 rows with a stride of 4 share 9 / 4 + 1 = 3 entries, for rows 0, 4 and 8. A
    // stride below 1 counts as 1.
    const auto shared = static_cast<std::size_t>(rows > 0 ? (rows - 1) / std::max<std::int64_t>(stride, 1) + 1 : 0);
    if (keptSilent.size() < shared) keptSilent.resize(shared);
    if (kept.size() < shared * static_cast<std::size_t>(floats)) kept.resize(shared * static_cast<std::size_t>(floats));
}

double DescriptorAnalyzer::weightedCentroid(std::int64_t frameCount, float maxEnergy) const {
    // Frames at or below 1% of the loudest frame's energy are left out, so near-silent stretches
    // do not shift the average. Energies 3 and 1 with centroids 1000 and 2000 Hz give 1250 Hz.
    const float gate = maxEnergy * 0.01f;
    double weighted = 0;
    double total = 0;
    for (std::int64_t i = 0; i < frameCount; ++i) {
        const float e = energy[static_cast<std::size_t>(i)];
        if (e > gate) {
            weighted += static_cast<double>(e) * static_cast<double>(centroids[static_cast<std::size_t>(i)]);
            total += e;
        }
    }
    return total > 0 ? weighted / total : 0.0;
}

SoundDescriptors DescriptorAnalyzer::assemble(const Levels& levels, const std::optional<TempoEstimator::Result>& tempo,
                                              const FileDescriptorHints& hints, const float* samples,
                                              std::int64_t count, double sampleRate, std::int64_t pitchCentre) {
    SoundDescriptors d = quietRecord();
    d.loudnessDB = levels.loudness;
    d.peakDB = levels.peakDB;
    d.crestDB = levels.crestDB;
    d.centroidHz = levels.centroidHz;
    // The hint alone settles it; otherwise the estimate needs at least four onsets and a
    // confidence of 0.3.
    d.isLoop = hints.isAcidLoop || (tempo && tempo->onsets > 3 && tempo->confidence >= 0.3);

    // A tempo from the hints wins even for a sound that is not a loop. An acid loop without one
    // gets no tempo, because analyze skips the estimate for it.
    if (hints.bpm) {
        d.bpm = hints.bpm;
        d.bpmConfidence = 1;
    } else if (d.isLoop && tempo) {
        d.bpm = tempo->bpm;
        d.bpmConfidence = tempo->confidence;
    }

    if (hints.keyName) {
        d.keyName = hints.keyName;
    } else if (!d.isLoop) {
        // A single pitch is sought only in sounds that are not loops; loops are judged by their
        // chroma below.
        if (auto pitch = yin.pitch(samples, count, sampleRate, pitchCentre)) {
            d.pitchHz = pitch;
            d.keyName = NoteNames::nameForHz(*pitch);
        } else {
            // The hinted note is a fallback for when no pitch is found.
            d.keyName = hints.noteName;
        }
    } else if (computeChroma(samples, count, sampleRate) >= 0.12f) {
        // chroma_ was filled by the call in the condition; a result below 0.12 leaves the key
        // empty.
        d.keyName = PitchKeyEstimator::key(chroma_);
    }
    return d;
}

SoundDescriptors DescriptorAnalyzer::analyze(const std::vector<float>& samples, double sampleRate,
                                             double fileDuration, const FileDescriptorHints& hints) {
    if (samples.empty()) return quietRecord();
    return analyze(samples.data(), static_cast<std::int64_t>(samples.size()), sampleRate, fileDuration, hints);
}

SoundDescriptors DescriptorAnalyzer::analyze(const float* samples, std::int64_t count, double sampleRate,
                                             double fileDuration, const FileDescriptorHints& hints) {
    float peak = 0;
    return analyze(samples, count, sampleRate, fileDuration, hints, peak);
}

SoundDescriptors DescriptorAnalyzer::analyze(const float* samples, std::int64_t count, double sampleRate,
                                             double fileDuration, const FileDescriptorHints& hints, float& peak) {
    // Written as a negated range so that a NaN rate is refused too. The caller still gets the
    // peak, with NaN marking samples that are not finite.
    if (count < 1 || !(sampleRate >= 1 && sampleRate <= 1'000'000)) {
        if (!csimd_peak_and_finite_f32(samples, count, &peak)) peak = std::numeric_limits<float>::quiet_NaN();
        return quietRecord();
    }
    double sumOfSquares = 0;
    std::int32_t finite = 1;
    const double loudness = csimd_peak_active_loudness_sumsq_f32(samples, count, &peak, &sumOfSquares, &finite);
    if (!finite) peak = std::numeric_limits<float>::quiet_NaN();
    // A sample that is not a number makes the sound unmeasurable.
    if (!finite || !(peak > 1e-6f)) return quietRecord();

    Levels levels;
    levels.loudness = loudness;
    levels.peakDB = 20.0 * std::log10(static_cast<double>(peak));
    // A difference in decibels: a peak of 0.5 is about -6 dB, and with a loudness of -20 dB the
    // crest is about 14 dB.
    levels.crestDB = levels.peakDB - loudness;
    const double duration = static_cast<double>(count) / sampleRate;
    const bool skipTempo = hints.isAcidLoop || duration < 1.5;

    // Rounds up so that a partial last hop has its frame: 512 samples give 1 frame and 513 give 2.
    const std::int64_t frames = (count - 1) / descriptorHop + 1;
    ensureFrameBuffers(frames);
    float maxEnergy = 0;
    std::int32_t loudestFrame = 0;
    const SharedDescriptorTables& t = *tables;
    csimd_descriptor_stft_f32(t.dftSetup, static_cast<std::int32_t>(t.nFFT), static_cast<std::int32_t>(descriptorHop),
                              samples, count, t.wEven.data(), t.wOdd.data(), static_cast<float>(sampleRate / 1024.0),
                              magA.data(), magB.data(),
                              static_cast<std::int32_t>(frames), skipTempo ? 0 : 1, energy.data(), centroids.data(),
                              flux.data(), &maxEnergy, &loudestFrame);
    levels.centroidHz = weightedCentroid(frames, maxEnergy);

    std::optional<TempoEstimator::Result> tempo;
    if (!skipTempo) {
        // The duration is passed on only when the samples cover the file to within 50 ms. With 4
        // seconds analysed, a file of 4.04 seconds counts as whole and one of 10 does not.
        const std::optional<double> whole =
            fileDuration <= duration + 0.05 ? std::optional<double>(duration) : std::nullopt;
        // The flux has one value per hop, so its rate is about 86 per second at 44100 Hz.
        tempo = TempoEstimator::estimate(std::span<const float>(flux.data(), static_cast<std::size_t>(frames)), frames,
                                         sampleRate / static_cast<double>(descriptorHop), whole);
    }
    // The pitch search is centred 30 ms after the start of the loudest frame: frame 10 at 44100 Hz
    // gives 5120 + 1323 = 6443.
    const std::int64_t centre =
        static_cast<std::int64_t>(loudestFrame) * descriptorHop + static_cast<std::int64_t>(0.03 * sampleRate);
    return assemble(levels, tempo, hints, samples, count, sampleRate, centre);
}

}  // namespace velk
