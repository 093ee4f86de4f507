/*
 * Log-mel extraction is split into shared tables and per-extractor scratch. The first extractor of
 * a configuration makes the cache check it, build the window and filterbank, and pack the filters
 * sparsely; later ones get the same tables. extractInto works out how many rows the signal covers,
 * hands tables and scratch to the kernel, and fills the remaining rows. Scratch is overwritten by
 * each extraction, while the tables are read without a lock once the cache has returned them.
 */
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "VelkCore/Features/Audio/FrontEnd/SharedDFT.hpp"
#include "VelkCore/Features/Audio/FrontEnd/SlaneyMel.hpp"
#include "Spectral/csimd_spectral.h"

namespace velk {

namespace {

constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// Ends the process, so no tables are built from a configuration that fails the checks.
[[noreturn]] void badConfiguration(const char* why) {
    std::fprintf(stderr, "Log-mel front end configuration is unusable: %s\n", why);
    std::abort();
}

// Only the fixed configurations exist, so anything the kernel cannot take is
// a programming error.
void checkConfiguration(const FrontEndConfig& c) {
    const double samples = c.analysisSeconds * static_cast<double>(c.sampleRate);
    // The bound lies just below the largest 64-bit integer, so the cast in analysisSamples stays
    // defined. That method returns 0 for the same cases.
    if (!std::isfinite(samples) || samples < 0 || samples >= 9.0e18) badConfiguration("analysis length");
    if (c.sampleRate < 1) badConfiguration("sample rate");
    // The 32-bit limits here and below match the narrowing casts in extractInto.
    if (c.hop < 1 || c.hop > int32Max) badConfiguration("hop");
    if (c.nFFT < 2 || c.nFFT % 2 != 0 || c.nFFT > int32Max) badConfiguration("DFT length");
    if (c.nMels < 1 || c.nMels > int32Max) badConfiguration("band count");
    if (c.frameCount() > int32Max) badConfiguration("frame count");
}

}  // namespace

// For clap, 10 s at 48000 Hz gives 480000 samples, and frameCount then yields 480000 / 480 + 1 =
// 1001 rows.
std::int64_t FrontEndConfig::analysisSamples() const {
    const double samples = analysisSeconds * static_cast<double>(sampleRate);
    if (!std::isfinite(samples) || samples < 0 || samples >= 9.0e18) return 0;
    return static_cast<std::int64_t>(samples);
}

// Covers all the fields that the defaulted equality compares. A field added to the configuration
// should be mixed in here too, or configurations differing in it alone will collide.
std::size_t FrontEndConfigHash::operator()(const FrontEndConfig& c) const noexcept {
    std::size_t h = 0;
    auto mix = [&h](std::uint64_t v) { h = h * 1099511628211ull ^ std::hash<std::uint64_t>{}(v); };
    mix(static_cast<std::uint64_t>(c.sampleRate));
    // 0.0 and -0.0 compare equal but differ in their bits. Folding both to 0.0 keeps equal
    // configurations on equal hashes, which the map requires; the two frequency edges get the same
    // treatment.
    mix(std::bit_cast<std::uint64_t>(c.analysisSeconds == 0 ? 0.0 : c.analysisSeconds));
    mix(static_cast<std::uint64_t>(c.nFFT));
    mix(static_cast<std::uint64_t>(c.hop));
    mix(static_cast<std::uint64_t>(c.nMels));
    mix(std::bit_cast<std::uint64_t>(c.fMin == 0 ? 0.0 : c.fMin));
    mix(std::bit_cast<std::uint64_t>(c.fMax == 0 ? 0.0 : c.fMax));
    mix(c.repeatPad ? 1 : 0);
    mix(static_cast<std::uint64_t>(c.melScale));
    mix(static_cast<std::uint64_t>(c.resampler));
    return h;
}

void SharedLogMelTables::halfHannWindow(std::int64_t nFFT, std::vector<float>& wEven, std::vector<float>& wOdd) {
    const std::int64_t half = std::max<std::int64_t>(nFFT / 2, 0);
    wEven.assign(static_cast<std::size_t>(half), 0.0f);
    wOdd.assign(static_cast<std::size_t>(half), 0.0f);
    const float length = static_cast<float>(nFFT);
    auto w = [length](std::int64_t n) {
        // Dividing by the full length, not length - 1, makes the window periodic. With 1024 points
        // it is 0 at sample 0 and peaks at 0.5 at sample 512, which is wEven[256].
        return 0.25f - 0.25f * std::cos(6.283185f * static_cast<float>(n) / length);
    };
    for (std::int64_t i = 0; i < half; ++i) {
        wEven[static_cast<std::size_t>(i)] = w(2 * i);
        wOdd[static_cast<std::size_t>(i)] = w(2 * i + 1);
    }
}

SharedLogMelTables::SharedLogMelTables(const FrontEndConfig& c) : config(c) {
    // Must come first: the steps below narrow and divide by values that are checked here.
    checkConfiguration(c);
    dftSetup = SharedDFT::Cache::shared().setup(c.nFFT, true);
    halfHannWindow(c.nFFT, wEven, wOdd);

    const auto dense = LogMelExtractor::melFilterbank(c);
    const auto lastBin = static_cast<std::int64_t>(c.nFFT / 2);
    // Each dense row is cut to the span between its first and last nonzero weight, then appended
    // to one flat array.
    for (const auto& band : dense) {
        std::int64_t first = 0;
        while (first <= lastBin && band[static_cast<std::size_t>(first)] == 0.0f) ++first;
        std::int64_t last = lastBin;
        while (last >= first && band[static_cast<std::size_t>(last)] == 0.0f) --last;
        melOffsets.push_back(static_cast<std::int32_t>(melWeights.size()));
        // A triangle can fall between two bins and catch none. Four zero weights at bin 0 keep the
        // per-band arrays aligned and give the band a valid entry.
        if (first > lastBin) {
            melStarts.push_back(0);
            melCounts4.push_back(4);
            melWeights.insert(melWeights.end(), 4, 0.0f);
            continue;
        }
        const std::int64_t used = last - first + 1;
        // Rounds up to a multiple of four: 5 weights are stored as 8, the last three being zero.
        const std::int64_t count4 = (used + 3) / 4 * 4;
        melStarts.push_back(static_cast<std::int32_t>(first));
        melCounts4.push_back(static_cast<std::int32_t>(count4));
        melWeights.insert(melWeights.end(), band.begin() + first, band.begin() + last + 1);
        melWeights.insert(melWeights.end(), static_cast<std::size_t>(count4 - used), 0.0f);
    }
}

SharedLogMelTables::Cache& SharedLogMelTables::Cache::shared() {
    static Cache* instance = new Cache();  // tables live as long as the process
    return *instance;
}

// The lock is held while building, so threads asking for the same configuration at once get one
// set of tables. The map owns them through pointers, so a rehash does not move them and returned
// references stay valid. If building throws, the entry stays null and the next request tries
// again.
const SharedLogMelTables& SharedLogMelTables::Cache::tables(const FrontEndConfig& config) {
    std::lock_guard guard(lock);
    auto& entry = entries[config];
    if (!entry) entry = std::make_unique<const SharedLogMelTables>(config);
    return *entry;
}

std::vector<std::vector<float>> LogMelExtractor::melFilterbank(const FrontEndConfig& c) {
    const std::int64_t bands = std::max<std::int64_t>(c.nMels, 0);
    const std::int64_t bins = std::max<std::int64_t>(c.nBins(), 0);
    const bool htk = c.melScale == MelScale::htk;
    auto toMel = [htk](double f) { return htk ? 2595.0 * std::log10(1.0 + f / 700.0) : SlaneyMel::hzToMel(f); };
    auto toHz = [htk](double m) { return htk ? 700.0 * (std::pow(10.0, m / 2595.0) - 1.0) : SlaneyMel::melToHz(m); };
    const double melLow = toMel(c.fMin);
    const double melHigh = toMel(c.fMax);
    // Neighbouring triangles share edges: band 0 spans edges 0 to 2 and band 1 spans edges 1 to 3,
    // so 64 bands need 66 edges, evenly spaced in mel.
    std::vector<double> edges(static_cast<std::size_t>(bands + 2));
    for (std::int64_t i = 0; i < bands + 2; ++i)
        edges[static_cast<std::size_t>(i)] =
            toHz(melLow + (melHigh - melLow) * static_cast<double>(i) / static_cast<double>(bands + 1));

    std::vector<std::vector<float>> weights(static_cast<std::size_t>(bands),
                                            std::vector<float>(static_cast<std::size_t>(bins), 0.0f));
    for (std::int64_t m = 0; m < bands; ++m) {
        const double lo = edges[static_cast<std::size_t>(m)];
        const double centre = edges[static_cast<std::size_t>(m + 1)];
        const double hi = edges[static_cast<std::size_t>(m + 2)];
        // HTK triangles peak at 1; Slaney's have equal area.
        const double area = htk ? 1.0 : 2.0 / (hi - lo);
        for (std::int64_t k = 0; k < bins; ++k) {
            // Bins are sampleRate / nFFT apart: 48000 / 1024 is 46.875 Hz, and bin 512 falls on
            // 24000 Hz.
            const double freq = static_cast<double>(c.sampleRate) * static_cast<double>(k) / static_cast<double>(c.nFFT);
            const double rising = (freq - lo) / (centre - lo);
            const double falling = (hi - freq) / (hi - centre);
            // The smaller slope forms the triangle, and the cut at 0 makes weights outside it
            // exactly zero, which the trimming in the table constructor relies on.
            weights[static_cast<std::size_t>(m)][static_cast<std::size_t>(k)] =
                static_cast<float>(area * std::max(0.0, std::min(rising, falling)));
        }
    }
    return weights;
}

LogMelExtractor::LogMelExtractor(const FrontEndConfig& config)
    : config_(config), tables_(&SharedLogMelTables::Cache::shared().tables(config)) {
    const auto half = static_cast<std::size_t>(std::max<std::int64_t>(config.nFFT / 2, 0));
    re.assign(half, 0.0f);
    im.assign(half, 0.0f);
    outRe.assign(half, 0.0f);
    outIm.assign(half, 0.0f);
    // Bins 0 to nFFT / 2 take half + 1 entries. The other three cover the zero weights that
    // padding may place past the last bin.
    power.assign(half + 4, 0.0f);
}

// melOut must hold frameCount x nMels floats whatever the signal's length, because the rows after
// the signal are written as well.
LogMelExtractor::Extraction LogMelExtractor::extractInto(const float* signal, std::int64_t count, float* melOut) {
    const FrontEndConfig& c = config_;
    const std::int64_t padded = c.analysisSamples();
    const std::int64_t frameCount = c.frameCount();
    std::int64_t rows = frameCount;
    // With repeatPad, any nonempty signal counts as filling the window, so all rows are valid and
    // the full length is reported.
    std::int64_t validSamples = count > 0 ? padded : 0;
    if (!c.repeatPad) {
        validSamples = std::clamp<std::int64_t>(count, 0, padded);
        // One second for builtIn is 32000 samples, giving 32000 / 320 + 1 = 101 valid rows out of
        // 401. An empty signal still has one row.
        rows = std::min(frameCount, validSamples / c.hop + 1);
    }

    float minimum = -100.0f;
    const SharedLogMelTables& t = *tables_;
    csimd_logmel_stft_f32(t.dftSetup, static_cast<std::int32_t>(c.nFFT), static_cast<std::int32_t>(c.hop), signal,
                          std::max<std::int64_t>(count, 0), padded, c.repeatPad ? 1 : 0, t.wEven.data(),
                          t.wOdd.data(), re.data(), im.data(), outRe.data(), outIm.data(), power.data(),
                          static_cast<std::int32_t>(rows), static_cast<std::int32_t>(c.nMels), t.melStarts.data(),
                          t.melCounts4.data(), t.melOffsets.data(), t.melWeights.data(), melOut, &minimum);
    // Rows past the signal read as its quietest value, so the tail is neutral.
    std::fill(melOut + rows * c.nMels, melOut + frameCount * c.nMels, minimum);
    return {rows, static_cast<double>(validSamples) / static_cast<double>(c.sampleRate)};
}

MelSpectrogram LogMelExtractor::extract(std::span<const float> signal) {
    MelSpectrogram result;
    result.frames = config_.frameCount();
    result.bands = config_.nMels;
    // Sized for the full frame count before extraction, since extractInto writes straight into it.
    result.values.assign(static_cast<std::size_t>(result.frames * result.bands), 0.0f);
    const Extraction extraction =
        extractInto(signal.data(), static_cast<std::int64_t>(signal.size()), result.values.data());
    result.validFrames = extraction.validFrames;
    result.validSeconds = extraction.validSeconds;
    return result;
}

}  // namespace velk
