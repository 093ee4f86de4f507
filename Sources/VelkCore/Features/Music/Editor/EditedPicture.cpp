/*
 * Redraws a sample's waveform peaks and spectrogram as an edit would leave them, working on the
 * pictures alone and not on audio. `peaks` and `spectrogram` apply the edit's settings to a span
 * of the picture, while `rendered` and `renderedSpectrogram` lay the picture of other content over
 * it. The time scale stays: longer content overwrites what follows and is cut at the end, and
 * shorter content leaves zeros up to the span's end. Spectrogram levels are bytes relative to a
 * peak in decibels, so those two functions first scan for the new loudest level and then map every
 * row to it, sharing bands out among workers.
 */
#include "VelkCore/Features/Music/Editor/EditedPicture.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velk::EditedPicture {

namespace {

// Byte levels are linear in decibels over this depth: 255 is the peak and 0 is 80 dB below it, so
// one level is about 0.31 dB.
constexpr double floorDecibels = 80;
// Below these the band work stays on one thread.
constexpr std::int64_t parallelCells = 262'144;
constexpr std::int64_t parallelBandCount = 8;
constexpr int maximumWorkers = 8;

using LevelTable = std::array<std::uint8_t, 256>;

// Half-open: `end` is one past the last index.
struct IndexSpan {
    std::int64_t first;
    std::int64_t end;
    std::int64_t length() const { return end - first; }
};

// The bins (or columns) of n spread over `duration` that `span` touches:
// never empty.
IndexSpan indexSpan(ClosedRange span, double duration, std::int64_t n) {
    // A NaN passes through the clamp, so it is caught below, before the conversion to an integer.
    // With 100 bins over 10 s, a span of 2.55 to 2.61 s gives 25.5 and 26.1, so bins 25 up to but
    // not including 27. A span at the very end, 10 to 10, still gives the last bin, 99. `n` must
    // be at least 1.
    const auto at = [&](double seconds) { return std::clamp(seconds / duration, 0.0, 1.0) * double(n); };
    const double lower = at(span.lowerBound), upper = at(span.upperBound);
    const std::int64_t first = std::min(n - 1, std::int64_t(std::floor(std::isnan(lower) ? 0 : lower)));
    const std::int64_t end =
        std::min(n, std::max(first + 1, std::int64_t(std::ceil(std::isnan(upper) ? 0 : upper))));
    return {first, end};
}

// 12 semitones give 2 and -12 give 0.5; lengths are divided by this.
double speedRatio(const SampleEdit& edit) {
    return edit.speedSemitones == 0 ? 1 : std::pow(2.0, edit.speedSemitones / 12);
}

// max(1, round(n / ratio)), or `otherwise` when that is not a number we can hold.
std::int64_t scaledLength(std::int64_t n, double ratio, std::int64_t otherwise) {
    // 100 bins at ratio 2 become 50, and at ratio 0.5 they become 200. The limit is checked on the
    // double, since converting one that is too large for the integer type is undefined.
    const double scaled = std::round(double(n) / ratio);
    if (!std::isfinite(scaled) || scaled > double(std::numeric_limits<std::int32_t>::max())) return otherwise;
    return std::max<std::int64_t>(1, std::int64_t(scaled));
}

// Levels of a source scale (255 = 0 dB) on a scale whose 255 is `top` dB,
// the source shifted by `shift` dB first; 80 dB deep.
LevelTable levelTable(double top, double shift) {
    // In effect the entry is k + (shift - top) / 80 * 255, rounded and clamped. With a shift of 0
    // and a top of 6 dB, 255 becomes 236. Entry 0 is left at 0, so silence stays silent even when
    // the shift is above the top.
    LevelTable table{};
    for (int k = 1; k < 256; ++k) {
        const double r = shift - floorDecibels * (1 - double(k) / 255);
        const double entry = std::round((1 - (top - r) / floorDecibels) * 255);
        table[std::size_t(k)] = std::uint8_t(std::clamp(entry, 0.0, 255.0));
    }
    return table;
}

// True when shift and top cancel out, which lets callers copy rows instead of mapping each byte.
bool isIdentity(const LevelTable& table) {
    for (int k = 0; k < 256; ++k)
        if (table[std::size_t(k)] != k) return false;
    return true;
}

void mapLevels(const std::uint8_t* from, std::int64_t count, const LevelTable& table, bool identity,
               std::uint8_t* to) {
    if (identity) std::copy_n(from, count, to);
    else
        for (std::int64_t i = 0; i < count; ++i) to[i] = table[from[i]];
}

// Gives 0 for a count of 0, so an empty stretch before or after the region never raises a peak.
std::uint8_t largest(const std::uint8_t* from, std::int64_t count) {
    std::uint8_t top = 0;
    for (std::int64_t i = 0; i < count; ++i) top = std::max(top, from[i]);
    return top;
}

// One bit per band the edit's filters remove completely.
std::vector<std::uint64_t> filteredBandMask(std::int64_t bands, double top, const SampleEdit& edit) {
    std::vector<std::uint64_t> mask(std::size_t((bands + 63) / 64), 0);
    if (!edit.lowPassHz && !edit.highPassHz) return mask;
    const auto edges = SpectrogramBandEdges::of(top, bands);
    for (std::int64_t k = 0; k < bands; ++k) {
        // A band goes only when all of it lies beyond the cutoff: a low-pass at 5000 Hz removes
        // bands whose lower edge is 5000 or more, and a band that straddles the cutoff stays
        // whole. Band 70 is bit 6 of word 1.
        if ((edit.lowPassHz && *edit.lowPassHz <= edges.lower(k)) ||
            (edit.highPassHz && *edit.highPassHz >= edges.upper(k)))
            mask[std::size_t(k / 64)] |= std::uint64_t{1} << (k % 64);
    }
    return mask;
}

bool masked(const std::vector<std::uint64_t>& mask, std::int64_t band) {
    return (mask[std::size_t(band / 64)] >> (band % 64)) & 1;
}

int bandWorkers(std::int64_t columns, std::int64_t bands, const WorkerCount& workers) {
    if (bands < parallelBandCount || columns * bands < parallelCells) return 1;
    // 1024 columns by 256 bands just reach the threshold; with 12 workers resolved, 8 are used.
    // The result is at least 1, which `scanLevels` needs for its slots.
    return int(std::min<std::int64_t>({std::max(workers.resolved(), 1), bands, maximumWorkers}));
}

// Runs body(firstBand, endBand, worker) over equal band ranges.
template <typename Body>
void runBands(std::int64_t bands, int workers, Body&& body) {
    if (workers <= 1) {
        body(std::int64_t{0}, bands, 0);
        return;
    }
    // Neighbouring ranges share their boundary, so they cover each band exactly once: 10 bands
    // over 4 workers split into 0-2, 2-5, 5-7 and 7-10, ends excluded. Bodies that write only
    // their own bands' rows, or the slot of their worker number, therefore need no lock.
    tbb::parallel_for(
        0, workers,
        HandOff::spread([&](int w) { body(std::int64_t(w) * bands / workers, std::int64_t(w + 1) * bands / workers, w); }),
        tbb::simple_partitioner());
}

// A pair interpolated between source pairs i0 and i1 of `source` (from `first`).
void lerpPair(const float* source, std::int64_t i0, std::int64_t i1, double weight, float gain, bool gained,
              float* out) {
    for (int j = 0; j < 2; ++j) {
        float a = source[2 * i0 + j], b = source[2 * i1 + j];
        // Gain is clipped before interpolating, as the source pairs themselves would be. With 0.8
        // and 0.2, a gain of 2 and a weight of 0.5, the ends become 1.0 and 0.4 and the result
        // 0.7; clipping afterwards would give 1.0. Without gain, values beyond 1 pass unchanged.
        if (gained) {
            a = std::clamp(a * gain, -1.0f, 1.0f);
            b = std::clamp(b * gain, -1.0f, 1.0f);
        }
        out[j] = float(double(a) + (double(b) - double(a)) * weight);
    }
}

struct LevelPeaks {
    double outside;
    double inside;
};

// The largest level of every band outside first ..< regionEnd, and the
// largest insideOf(band) over the bands, scanned over the workers' bands.
template <typename InsideOf>
LevelPeaks scanLevels(const Spectrogram& input, std::int64_t first, std::int64_t regionEnd, int workers,
                      InsideOf&& insideOf) {
    const std::int64_t n = input.columns;
    // One slot for each worker, written once at the end of its range; the slots are merged after
    // all have finished.
    std::vector<std::uint8_t> outsidePeaks(std::size_t(workers), 0), insidePeaks(std::size_t(workers), 0);
    runBands(input.bands, workers, [&](std::int64_t b0, std::int64_t b1, int w) {
        std::uint8_t outside = 0, inside = 0;
        for (std::int64_t b = b0; b < b1; ++b) {
            const std::uint8_t* row = input.values.data() + b * n;
            outside = std::max({outside, largest(row, first), largest(row + regionEnd, n - regionEnd)});
            inside = std::max(inside, insideOf(b, row));
        }
        outsidePeaks[std::size_t(w)] = outside;
        insidePeaks[std::size_t(w)] = inside;
    });
    return {double(*std::max_element(outsidePeaks.begin(), outsidePeaks.end())),
            double(*std::max_element(insidePeaks.begin(), insidePeaks.end()))};
}

}  // namespace

ClosedRange span(const std::optional<SampleTrim>& trim, double duration) {
    if (!(duration > 0)) return {0, 0};
    if (!trim) return {0, duration};
    const double lower = std::clamp(trim->start, 0.0, duration);
    // The end is never below the start: a trim from 3 to 2 becomes 3 to 3, an empty span, for
    // which the functions below return their input unchanged.
    return {lower, std::max(std::min(trim->end, duration), lower)};
}

std::vector<float> peaks(const std::vector<float>& input, double duration, ClosedRange span, const SampleEdit& edit,
                         const std::vector<float>* filtered) {
    if (input.size() < 2 || !(duration > 0) || edit.isNeutral() || !(span.lowerBound < span.upperBound))
        return input;
    const auto bins = std::int64_t(input.size() / 2);
    const IndexSpan s = indexSpan(span, duration, bins);
    const std::int64_t t = s.length();
    // Filtered peaks are used only if they line up bin for bin with the input, and only inside the
    // span; the bins around it come from the input.
    const float* source = (filtered && filtered->size() == input.size() ? *filtered : input).data() + 2 * s.first;
    const double ratio = speedRatio(edit);
    const std::int64_t newLength = edit.speedSemitones == 0 ? t : scaledLength(t, ratio, std::max<std::int64_t>(1, bins - s.first));
    // With 100 bins and a span of 20 starting at 40, halving the speed gives 40 bins and
    // overwrites 60 to 79. If the span started at 70, only 30 of the 40 would fit.
    const std::int64_t written = std::min(newLength, bins - s.first);

    std::vector<float> out(input.begin(), input.begin() + 2 * bins);
    const bool gained = edit.gainDB != 0;
    const auto gain = float(std::pow(10.0, edit.gainDB / 20));
    float* to = out.data() + 2 * s.first;
    for (std::int64_t i = 0; i < written; ++i) {
        if (edit.speedSemitones != 0) {
            // Counted from the full new length, not from what fits, so a reversed sound cut at the
            // end still begins with the source's last bins. For 20 bins stretched to 40, i = 0
            // gives p = 39 and h = 19.5, so i0 is 19 and i1 is held at 19 too.
            const std::int64_t p = edit.reverse ? newLength - 1 - i : i;
            const double h = double(t) * double(p) / double(newLength);
            const std::int64_t i0 = std::min(t - 1, std::int64_t(std::floor(h)));
            const std::int64_t i1 = std::min(i0 + 1, t - 1);
            lerpPair(source, i0, i1, h - double(i0), gain, gained, to + 2 * i);
        } else {
            const std::int64_t from = edit.reverse ? t - 1 - i : i;
            // The same pair twice with weight 0 is a plain copy, with the gain applied if there is
            // one.
            lerpPair(source, from, from, 0, gain, gained, to + 2 * i);
        }
    }
    if (written < t) std::fill(to + 2 * written, to + 2 * t, 0.0f);
    return out;
}

std::vector<float> rendered(const std::vector<float>& input, double duration, ClosedRange span,
                            const std::vector<float>& content, double contentDuration) {
    if (input.size() < 2 || content.size() < 2 || !(duration > 0) || !(contentDuration > 0) ||
        !(span.lowerBound < span.upperBound))
        return input;
    const auto bins = std::int64_t(input.size() / 2);
    const auto contentBins = std::int64_t(content.size() / 2);
    const IndexSpan s = indexSpan(span, duration, bins);
    const std::int64_t t = s.length();
    const double m = std::round(contentDuration / duration * double(bins));
    // Kept as a double until it is capped by the room left, since a very long content could exceed
    // the integer range. A content of 2.5 s in a picture of 10 s and 1000 bins is 250 bins wide.
    const double wide = std::max(1.0, std::isfinite(m) ? m : double(bins));
    const std::int64_t written = std::int64_t(std::min(wide, double(bins - s.first)));

    std::vector<float> out(input.begin(), input.begin() + 2 * bins);
    float* to = out.data() + 2 * s.first;
    // Both pictures have the same bins per second here, so pairs can be copied without
    // interpolating.
    if (wide == double(contentBins)) {
        std::copy_n(content.data(), 2 * written, to);
    } else {
        for (std::int64_t i = 0; i < written; ++i) {
            // Scaled by the full width, so content that is cut at the end keeps its time scale.
            // For 100 content bins over a width of 250, i = 3 gives b = 1.2: pair 1 moved a fifth
            // of the way to pair 2.
            const double b = double(contentBins) * double(i) / wide;
            const std::int64_t i0 = std::min(contentBins - 1, std::int64_t(std::floor(b)));
            const std::int64_t i1 = std::min(i0 + 1, contentBins - 1);
            lerpPair(content.data(), i0, i1, b - double(i0), 1, false, to + 2 * i);
        }
    }
    if (written < t) std::fill(to + 2 * written, to + 2 * t, 0.0f);
    return out;
}

Spectrogram spectrogram(const Spectrogram& input, double duration, ClosedRange span, const SampleEdit& edit,
                        WorkerCount workers) {
    if (input.isEmpty() || !(duration > 0) || edit.isNeutral() || !(span.lowerBound < span.upperBound))
        return input;
    const std::int64_t n = input.columns, bands = input.bands;
    const IndexSpan s = indexSpan(span, duration, n);
    const std::int64_t q = s.length();
    const bool speed = edit.speedSemitones != 0;
    const std::int64_t o = speed ? scaledLength(q, speedRatio(edit), q) : q;
    const std::int64_t written = std::min(n - s.first, o);
    // The region covers both the old span and the new content, whichever is longer, so its columns
    // are either written or cleared and never keep old levels.
    const std::int64_t regionEnd = std::min(s.first + std::max(q, written), n);

    // Output column first + k shows source column first + sourceOf[k].
    std::vector<std::int64_t> sourceOf;
    if (speed || edit.reverse) {
        sourceOf.resize(std::size_t(written));
        for (std::int64_t k = 0; k < written; ++k) {
            std::int64_t c = edit.reverse ? o - 1 - k : k;
            // Takes the nearest column, not a blend. For 20 columns squeezed into 10, k = 3 reads
            // column 6, or 12 when reversed. Stretched to 40, the last one rounds to 20 and is
            // held at 19.
            if (o != q) c = std::min(q - 1, std::int64_t(std::round(double(q) * double(c) / double(o))));
            sourceOf[std::size_t(k)] = c;
        }
    }
    const auto mask = filteredBandMask(bands, input.topFrequency, edit);
    const int count = bandWorkers(n, bands, workers);
    workers.report(count);

    const auto [outsidePeak, insidePeak] =
        scanLevels(input, s.first, regionEnd, count, [&](std::int64_t b, const std::uint8_t* row) {
            std::uint8_t inside = 0;
            // A removed band counts as silent, so it can't hold up the new peak if it was the
            // loudest.
            if (masked(mask, b)) return inside;
            if (sourceOf.empty()) return largest(row + s.first, written);
            for (const auto c : sourceOf) inside = std::max(inside, row[s.first + c]);
            return inside;
        });
    const bool hasOutside = s.first > 0 || s.first + written < n;
    // With nothing outside, the region alone sets the top. Otherwise the louder side does: an
    // outside peak of 255 is 0 dB, an inside peak of 204 with 20 dB of gain is 4 dB, so the top is
    // 4. The tables then map the inside 204 to 255 and the outside 255 to 242.
    double top = hasOutside ? (outsidePeak / 255 - 1) * floorDecibels : -std::numeric_limits<double>::infinity();
    top = std::max(top, (insidePeak / 255 - 1) * floorDecibels + edit.gainDB);
    const LevelTable outsideTable = levelTable(top, 0), insideTable = levelTable(top, edit.gainDB);
    const bool outsideSame = isIdentity(outsideTable), insideSame = isIdentity(insideTable);
    const bool anyMasked = std::any_of(mask.begin(), mask.end(), [](std::uint64_t word) { return word != 0; });

    // The level that 255 now stands for.
    Spectrogram result{n, bands, {}, input.topFrequency, float(double(input.peakDecibels) + top)};
    // No column moved, no band was removed and both tables change nothing, so the levels can be
    // copied whole.
    if (sourceOf.empty() && !anyMasked && outsideSame && insideSame) {
        result.values = input.values;
        return result;
    }
    result.values.resize(input.values.size());
    runBands(bands, count, [&](std::int64_t b0, std::int64_t b1, int) {
        for (std::int64_t b = b0; b < b1; ++b) {
            const std::uint8_t* row = input.values.data() + b * n;
            std::uint8_t* out = result.values.data() + b * n;
            mapLevels(row, s.first, outsideTable, outsideSame, out);
            if (masked(mask, b)) {
                std::fill(out + s.first, out + regionEnd, 0);
            } else {
                if (sourceOf.empty()) mapLevels(row + s.first, written, insideTable, insideSame, out + s.first);
                else
                    for (std::int64_t k = 0; k < written; ++k)
                        out[s.first + k] = insideTable[row[s.first + sourceOf[std::size_t(k)]]];
                // Clears the old columns that a shorter result no longer reaches; the range is
                // empty when the result fills the region.
                std::fill(out + s.first + written, out + regionEnd, 0);
            }
            mapLevels(row + regionEnd, n - regionEnd, outsideTable, outsideSame, out + regionEnd);
        }
    });
    return result;
}

Spectrogram renderedSpectrogram(const Spectrogram& input, double duration, ClosedRange span,
                                const Spectrogram& content, double contentDuration, WorkerCount workers) {
    // Band b of the content is laid on band b of the input, so the content must have at least as
    // many; further ones are not read.
    if (input.isEmpty() || content.isEmpty() || content.bands < input.bands || !(duration > 0) ||
        !(contentDuration > 0) || !(span.lowerBound < span.upperBound))
        return input;
    const std::int64_t n = input.columns, bands = input.bands, contentColumns = content.columns;
    const IndexSpan s = indexSpan(span, duration, n);
    const std::int64_t q = s.length();
    const double m = std::round(contentDuration / duration * double(n));
    const double wide = std::isfinite(m) ? std::max(1.0, m) : double(n - s.first);
    const auto written = std::int64_t(std::min(wide, double(n - s.first)));
    const std::int64_t regionEnd = std::min(s.first + std::max(q, written), n);

    std::vector<std::int64_t> contentOf(static_cast<std::size_t>(written));
    for (std::int64_t i = 0; i < written; ++i)
        contentOf[std::size_t(i)] = std::min(
            contentColumns - 1, std::int64_t(std::floor(double(contentColumns) * double(i) / double(written))));
    const int count = bandWorkers(n, bands, workers);
    workers.report(count);

    const auto [outsidePeak, contentPeak] =
        scanLevels(input, s.first, regionEnd, count, [&](std::int64_t b, const std::uint8_t*) {
            const std::uint8_t* contentRow = content.values.data() + b * contentColumns;
            std::uint8_t inside = 0;
            for (const auto c : contentOf) inside = std::max(inside, contentRow[c]);
            return inside;
        });
    // Each spectrogram's 255 stands for its own peak, so content levels must be moved to the
    // input's scale first. Content with a peak 6 dB lower has a shift of -6, and its 255 becomes
    // 236 if the top stays at 0.
    const double shift = double(content.peakDecibels) - double(input.peakDecibels);
    const bool hasOutside = s.first > 0 || s.first + std::max(q, written) < n;
    double top = hasOutside ? (outsidePeak / 255 - 1) * floorDecibels : -std::numeric_limits<double>::infinity();
    top = std::max(top, shift + (contentPeak / 255 - 1) * floorDecibels);
    // When some of the span is cleared, the new peak is not set more than 80 dB below the input's,
    // however quiet the content is.
    if (top <= -floorDecibels && written < q) top = -floorDecibels;
    const LevelTable outsideTable = levelTable(top, 0), contentTable = levelTable(top, shift);
    const bool outsideSame = isIdentity(outsideTable);

    Spectrogram result{n, bands, std::vector<std::uint8_t>(input.values.size()), input.topFrequency,
                       float(double(input.peakDecibels) + top)};
    runBands(bands, count, [&](std::int64_t b0, std::int64_t b1, int) {
        for (std::int64_t b = b0; b < b1; ++b) {
            const std::uint8_t* row = input.values.data() + b * n;
            const std::uint8_t* contentRow = content.values.data() + b * contentColumns;
            std::uint8_t* out = result.values.data() + b * n;
            mapLevels(row, s.first, outsideTable, outsideSame, out);
            // The table already includes the shift between the two peaks, so content bytes are
            // looked up directly.
            for (std::int64_t i = 0; i < written; ++i) out[s.first + i] = contentTable[contentRow[contentOf[std::size_t(i)]]];
            std::fill(out + s.first + written, out + regionEnd, 0);
            mapLevels(row + regionEnd, n - regionEnd, outsideTable, outsideSame, out + regionEnd);
        }
    });
    return result;
}

}  // namespace velk::EditedPicture
