#include <algorithm>
#include <cmath>
#include <span>

#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/FrontEnd/SamplePreprocessor.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "csimd.h"
#include "Audio/csimd_mix.h"

namespace velk {

namespace {

// Mel rows and valid samples of an n-sample signal, as the extractor counts them.
struct MelExtent {
    std::int64_t rows = 0;
    std::int64_t validSamples = 0;
};

MelExtent melExtent(const FrontEndConfig& c, std::int64_t n) {
    const std::int64_t padded = c.analysisSamples();
    if (c.repeatPad) return {c.frameCount(), n > 0 ? padded : 0};
    const std::int64_t valid = std::clamp<std::int64_t>(n, 0, padded);
    return {std::min(c.frameCount(), valid / c.hop + 1), valid};
}

// A sound trimmed of leading and trailing silence, behind a short lead of
// zeros, at the common level. Only its first `written` samples are set when
// no more are read (the count and the gain are those of the whole).
struct Trimmed {
    const float* samples = nullptr;
    std::int64_t count = 0;  // lead + kept samples
    std::int64_t start = 0;  // first kept sample in the original
    std::int64_t lead = 0;
};

Trimmed trimInto(const float* samples, std::int64_t count, float peak, double sampleRate, FloatBuffer& scratch,
                 std::int64_t written = INT64_MAX) {
    const auto range = SamplePreprocessor::activeRange(samples, count, peak, sampleRate);
    const std::int64_t lead =
        AudioTime::frameCount(SamplePreprocessor::preRollSeconds, sampleRate, RoundingRule::toNearestOrAwayFromZero);
    const std::int64_t kept = range.end - range.start;
    const std::int64_t length = lead + kept;
    const float sum = csimd_ordered_sumsq_f32(samples + range.start, kept);
    const float gain =
        SamplePreprocessor::computeGain(peak, static_cast<double>(sum) / static_cast<double>(length >= 2 ? length : 1));
    float* out = scratch.pointer(length);
    std::fill(out, out + std::min(lead, written), 0.0f);
    csimd_scaled_copy_f32(out + lead, samples + range.start, std::clamp<std::int64_t>(written - lead, 0, kept), gain);
    return {out, length, range.start, lead};
}

}  // namespace

DescriptorAnalyzer::FusedResult DescriptorAnalyzer::analyzeAndExtractMel(const float* samples, std::int64_t count,
                                                                         double fileDuration,
                                                                         LogMelExtractor& extractor,
                                                                         FloatBuffer& preparedScratch, float* melOut,
                                                                         const FileDescriptorHints& hints) {
    const FrontEndConfig& c = extractor.config();
    const double sr = static_cast<double>(c.sampleRate);
    const std::int64_t hop = c.hop;
    const std::int64_t frameCount = c.frameCount();
    const std::int64_t nMels = c.nMels;

    if (count < 1) {
        std::fill(melOut, melOut + frameCount * nMels, -100.0f);
        return {quietRecord(), c.repeatPad ? frameCount : 1, 0.0};
    }

    float peak = 0;
    double sumOfSquares = 0;
    std::int32_t finite = 1;
    const double loudness = csimd_peak_active_loudness_sumsq_f32(samples, count, &peak, &sumOfSquares, &finite);
    if (!finite || !(peak > 1e-6f)) {
        // Unmeasurable: the plain analysis gives the quiet record; the
        // spectrogram is that of the samples as they are.
        FusedResult result{analyze(samples, count, sr, fileDuration, hints), 0, 0};
        const auto extraction = extractor.extractInto(samples, count, melOut);
        result.validFrames = extraction.validFrames;
        result.validSeconds = extraction.validSeconds;
        return result;
    }

    Levels levels;
    levels.loudness = loudness;
    levels.peakDB = 20.0 * std::log10(static_cast<double>(peak));
    levels.crestDB = levels.peakDB - loudness;
    const double duration = static_cast<double>(count) / sr;
    const std::int64_t pitchOffset = static_cast<std::int64_t>(0.03 * sr);
    if (power.size() < static_cast<std::size_t>(c.nFFT / 2 + 4)) power.assign(static_cast<std::size_t>(c.nFFT / 2 + 4), 0.0f);
    const SharedLogMelTables& t = extractor.tables();

    // One fused transform over `n` samples: mel rows into melOut, descriptor
    // frames into the analyzer's buffers and the centroid into `levels`.
    struct Run {
        std::int64_t validFrames = 0;
        double validSeconds = 0;
        std::int64_t loudestFrame = 0;
    };
    auto fused = [&](const float* signal, std::int64_t n, float scale, std::int64_t descHop, std::int64_t descFrames,
                     bool withFlux, csimd_fused_rows rows) {
        const MelExtent extent = melExtent(c, n);
        ensureFrameBuffers(descFrames);
        if (rows == CSIMD_ROWS_LATER) ensureKeptRows(extent.rows, descHop / hop, c.nFFT / 2 + 4);
        csimd_fused_pass pass{};
        pass.setup = t.dftSetup;
        pass.nFFT = static_cast<std::int32_t>(c.nFFT);
        pass.hop = static_cast<std::int32_t>(hop);
        pass.samples = signal;
        pass.count = n;
        pass.paddedLength = c.analysisSamples();
        pass.repeatPad = c.repeatPad ? 1 : 0;
        pass.wEven = t.wEven.data();
        pass.wOdd = t.wOdd.data();
        pass.power = power.data();
        pass.melScale = scale;
        pass.melFrames = static_cast<std::int32_t>(extent.rows);
        pass.nMels = static_cast<std::int32_t>(nMels);
        pass.melStarts = t.melStarts.data();
        pass.melCounts4 = t.melCounts4.data();
        pass.melOffsets = t.melOffsets.data();
        pass.melWeights = t.melWeights.data();
        pass.melOut = melOut;
        pass.binWidth = static_cast<float>(sr / static_cast<double>(c.nFFT));
        pass.computeFlux = withFlux ? 1 : 0;
        pass.descStride = static_cast<std::int32_t>(descHop / hop);
        pass.descFrames = static_cast<std::int32_t>(descFrames);
        pass.magA = magA.data();
        pass.magB = magB.data();
        pass.energy = energy.data();
        pass.centroids = centroids.data();
        pass.flux = flux.data();
        pass.rows = rows;
        pass.kept = kept.data();
        pass.keptSilent = keptSilent.data();
        const csimd_fused_result out = csimd_fused_logmel_desc_f32(&pass);
        // Rows not written yet have no minimum; rows written from kept power
        // leave the descriptor frames as they were.
        if (rows != CSIMD_ROWS_LATER)
            std::fill(melOut + extent.rows * nMels, melOut + frameCount * nMels, out.minimum);
        if (rows != CSIMD_ROWS_FROM_KEPT) levels.centroidHz = weightedCentroid(descFrames, out.maxEnergy);
        return Run{extent.rows, static_cast<double>(extent.validSamples) / sr, out.maxIndex};
    };
    auto gainScale = [&] {
        const float gain = SamplePreprocessor::computeGain(peak, sumOfSquares / static_cast<double>(count));
        return gain * gain;
    };

    if (hints.isAcidLoop) {
        // A stated loop: untrimmed, no tempo measured.
        const std::int64_t descHop = fusedDescriptorHop(count, hop);
        const std::int64_t descFrames = (count - 1) / descHop + 1;
        const Run run = fused(samples, count, gainScale(), descHop, descFrames, false, CSIMD_ROWS_WITH_DESCRIPTORS);
        const auto descriptors = assemble(levels, std::nullopt, hints, samples, count, sr,
                                          run.loudestFrame * descHop + pitchOffset);
        return {descriptors, run.validFrames, run.validSeconds};
    }

    if (duration >= 1.5) {
        const std::int64_t descHop = 2 * hop;
        const std::int64_t descFrames = (count - 1) / descHop + 1;
        // Whether the rows are those of this sound or of its trimmed copy
        // is known only from the tempo, so the frames that are both a row and
        // a descriptor frame keep their power until then.
        const Run run = fused(samples, count, gainScale(), descHop, descFrames, true, CSIMD_ROWS_LATER);
        const std::optional<double> whole =
            fileDuration <= duration + 0.05 ? std::optional<double>(duration) : std::nullopt;
        const auto tempo =
            TempoEstimator::estimate(std::span<const float>(flux.data(), static_cast<std::size_t>(descFrames)),
                                     descFrames, sr / static_cast<double>(descHop), whole);
        const auto descriptors =
            assemble(levels, tempo, hints, samples, count, sr, run.loudestFrame * descHop + pitchOffset);
        if (descriptors.isLoop) {
            fused(samples, count, gainScale(), descHop, descFrames, false, CSIMD_ROWS_FROM_KEPT);
            return {descriptors, run.validFrames, run.validSeconds};
        }
        // Not a loop after all: the model hears it trimmed, as a one-shot;
        // the extraction reads no sample past the analysis window.
        const Trimmed trimmed = trimInto(samples, count, peak, sr, preparedScratch, c.analysisSamples());
        const auto extraction = extractor.extractInto(trimmed.samples, trimmed.count, melOut);
        return {descriptors, extraction.validFrames, extraction.validSeconds};
    }

    // A one-shot: trimmed first, measured on the trimmed samples at scale 1.
    const Trimmed trimmed = trimInto(samples, count, peak, sr, preparedScratch);
    const std::int64_t w = trimmed.count;
    const std::int64_t descHop = fusedDescriptorHop(w, hop);
    const std::int64_t descFrames = std::max<std::int64_t>(1, (w - 1) / descHop + 1);
    const Run run = fused(trimmed.samples, w, 1.0f, descHop, descFrames, false, CSIMD_ROWS_WITH_DESCRIPTORS);
    // The pitch is read from the untrimmed sound at the same place.
    const std::int64_t centre =
        trimmed.start + std::max<std::int64_t>(0, run.loudestFrame * descHop - trimmed.lead) + pitchOffset;
    const auto descriptors = assemble(levels, std::nullopt, hints, samples, count, sr, centre);
    return {descriptors, run.validFrames, run.validSeconds};
}

}  // namespace velk
