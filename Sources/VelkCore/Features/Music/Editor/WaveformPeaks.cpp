#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>

#include "VelkCore/Features/Audio/Audio/AudioFile.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "csimd.h"

namespace velk::WaveformPeaks {

namespace {

// Filters settle over this many periods of their lowest corner.
constexpr double warmupPeriods = 8;
// A filtered worker's share is at least this many frames, and four warm-ups.
constexpr std::int64_t smallestFilteredShare = 65'536;

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return a / b + (a % b > 0 ? 1 : 0); }

// First frame of bin k.
std::int64_t binStart(std::int64_t k, std::int64_t total, std::int64_t bins) { return ceilDiv(k * total, bins); }

bool cancelled(const CancelToken* cancel) { return cancel && cancel->isCancelled(); }

// Shared by the workers of one computation: the first error wins, and any
// worker seeing cancellation or an error stops them all.
struct PeakWorkerStatus {
    std::mutex lock;
    bool canceled = false;
    std::exception_ptr error;

    bool shouldStop(const CancelToken* cancel) {
        const bool asked = cancelled(cancel);
        std::lock_guard guard(lock);
        if (asked || error) canceled = true;
        return canceled;
    }
    void record(std::exception_ptr e) {
        std::lock_guard guard(lock);
        if (!error) error = e;
    }
};

// Streams the filter kernel runs side by side in vector lanes.
constexpr int filterLanes = 4;

struct Filter {
    const FilterCascade* cascade = nullptr;
    std::vector<double> state;  // channels × sections × 2
    // A parallel worker already starts from settled rather than exact
    // state; it also cuts each chunk into `blocks` runs filtered side by
    // side, each but the first settled over the `warmup` frames before it,
    // since one channel's recursion alone leaves the kernel's lanes idle.
    int blocks = 1;
    std::int64_t warmup = 0;
    std::vector<double> laneState;  // blocks × channels × sections × 2
    std::vector<float> seams;       // the raw frames before each later block
    std::vector<float*> lanes;

    void run(float* const* channels, int count, std::int64_t frames) {
        const auto& coefficients = cascade->coefficients;
        const int sections = cascade->sections;
        const int split = warmup > 0 ? int(std::clamp<std::int64_t>(frames / (4 * warmup), 1, blocks)) : 1;
        if (split == 1) {
            csimd_biquad_f32(channels, count, frames, coefficients.data(), sections, state.data());
            return;
        }
        const std::size_t perChannel = std::size_t(2 * sections);
        const std::size_t perBlock = std::size_t(count) * perChannel;
        const std::int64_t length = frames / split;
        laneState.assign(std::size_t(split) * perBlock, 0.0);
        std::copy(state.begin(), state.end(), laneState.begin());
        // Later blocks settle on copies, as the earlier blocks overwrite
        // those frames.
        seams.resize(std::size_t(split - 1) * std::size_t(count) * std::size_t(warmup));
        lanes.clear();
        for (int b = 1; b < split; ++b)
            for (int c = 0; c < count; ++c) {
                float* seam = seams.data() + lanes.size() * std::size_t(warmup);
                std::copy_n(channels[c] + b * length - warmup, warmup, seam);
                lanes.push_back(seam);
            }
        csimd_biquad_f32(lanes.data(), int(lanes.size()), warmup, coefficients.data(), sections,
                         laneState.data() + perBlock);
        lanes.clear();
        for (int b = 0; b < split; ++b)
            for (int c = 0; c < count; ++c) lanes.push_back(channels[c] + b * length);
        csimd_biquad_f32(lanes.data(), int(lanes.size()), length, coefficients.data(), sections, laneState.data());
        double* last = laneState.data() + std::size_t(split - 1) * perBlock;
        if (const std::int64_t rest = frames - split * length; rest > 0) {
            for (int c = 0; c < count; ++c) lanes[std::size_t(c)] = channels[c] + split * length;
            csimd_biquad_f32(lanes.data(), count, rest, coefficients.data(), sections, last);
        }
        std::copy_n(last, perBlock, state.begin());
    }
};

// Reads frames from ..< to through `filter` and folds those from `measureFrom`
// on into the peaks. False when `stop` asked to end early.
bool scan(AudioFile& file, AudioPCMBuffer& buffer, std::int64_t from, std::int64_t measureFrom, std::int64_t to,
          std::int64_t total, std::int64_t bins, float* peaks, Filter& filter, const std::function<bool()>& stop) {
    const int channels = buffer.channels;
    std::vector<float*> pointers(std::size_t(channels), nullptr);
    file.setFramePosition(from);
    std::int64_t position = from;
    while (position < to) {
        if (stop()) return false;
        file.read(buffer, std::min(buffer.frameCapacity, to - position));
        const std::int64_t got = buffer.frameLength;
        if (got <= 0) break;
        for (int c = 0; c < channels; ++c) pointers[std::size_t(c)] = buffer.floatChannel(c);
        if (filter.cascade) filter.run(pointers.data(), channels, got);
        const std::int64_t skip = std::clamp<std::int64_t>(measureFrom - position, 0, got);
        if (skip < got) {
            for (auto& p : pointers) p += skip;
            csimd_peaks_chunk_f32(pointers.data(), channels, position + skip, got - skip, total, bins, peaks);
        }
        position += got;
    }
    return true;
}

// Exact filtering from zero state, or (with a warm-up) split as above.
Filter filterFor(const FilterCascade* cascade, int channels, std::int64_t warmup = 0) {
    Filter filter;
    filter.cascade = cascade;
    if (!cascade) return filter;
    filter.state.assign(std::size_t(channels) * std::size_t(cascade->sections) * 2, 0.0);
    filter.blocks = std::max(1, filterLanes / channels);
    filter.warmup = warmup;
    return filter;
}

struct WorkerRange {
    std::int64_t readFrom;
    std::int64_t measureFrom;
    std::int64_t to;
};

// Runs one read per range on its own file, buffer and filter state; the
// result is the peaks, or empty when cancelled; the first error is thrown.
std::vector<float> scanParallel(const std::filesystem::path& url, const std::vector<WorkerRange>& ranges,
                                std::int64_t total, std::int64_t bins, std::int64_t chunkFrames,
                                const FilterCascade* cascade, std::int64_t warmup, std::vector<float> peaks,
                                const CancelToken* cancel) {
    PeakWorkerStatus status;
    const auto stop = [&] { return status.shouldStop(cancel); };
    tbb::parallel_for(
        std::size_t{0}, ranges.size(),
        [&](std::size_t w) {
            const WorkerRange range = ranges[w];
            if (range.to <= range.measureFrom) return;
            try {
                const auto file = AudioFile::open(url);
                auto buffer = AudioPCMBuffer::makeProcessing(file->sampleRate(), file->channels(),
                                                             std::min(range.to - range.readFrom, chunkFrames));
                if (!buffer) return;
                Filter filter = filterFor(cascade, file->channels(), warmup);
                scan(*file, *buffer, range.readFrom, range.measureFrom, range.to, total, bins, peaks.data(), filter,
                     stop);
            } catch (...) {
                status.record(std::current_exception());
            }
        },
        tbb::simple_partitioner());
    if (status.error) std::rethrow_exception(status.error);
    if (status.canceled) return {};
    return peaks;
}

}  // namespace

std::vector<float> compute(const std::filesystem::path& url, std::int64_t bins, const CancelToken* cancel,
                           WorkerCount workers) {
    auto file = AudioFile::open(url);
    const std::int64_t total = file->length();
    const int channels = file->channels();
    workers.report(0);
    if (total <= 0 || bins <= 0 || channels <= 0) return {};
    int count = 1;
    if (file->isLinearPCM() && total >= parallelFrames && bins >= parallelBins)
        count = std::min(std::max(workers.resolved(), 1), maximumWorkers);
    workers.report(count);
    std::vector<float> peaks(std::size_t(2 * bins), 0.0f);

    if (count == 1) {
        auto buffer = AudioPCMBuffer::makeProcessing(file->sampleRate(), channels, std::min(total, plainChunkFrames));
        if (!buffer) return {};
        Filter none;
        const bool finished =
            scan(*file, *buffer, 0, 0, total, total, bins, peaks.data(), none, [&] { return cancelled(cancel); });
        return finished ? peaks : std::vector<float>{};
    }
    file.reset();
    std::vector<WorkerRange> ranges;
    for (int w = 0; w < count; ++w) {
        const std::int64_t firstBin = std::int64_t(w) * bins / count;
        const std::int64_t endBin = std::int64_t(w + 1) * bins / count;
        const std::int64_t from = binStart(firstBin, total, bins);
        ranges.push_back({from, from, std::min(binStart(endBin, total, bins), total)});
    }
    return scanParallel(url, ranges, total, bins, plainChunkFrames, nullptr, 0, std::move(peaks), cancel);
}

std::vector<float> compute(const std::filesystem::path& url, std::int64_t bins, ClosedRange span,
                           const SampleEdit& edit, const CancelToken* cancel, WorkerCount workers) {
    workers.report(0);
    if (!edit.lowPassHz && !edit.highPassHz) return {};
    auto file = AudioFile::open(url);
    const double rate = file->sampleRate();
    const std::int64_t total = file->length();
    const int channels = file->channels();
    const std::int64_t first =
        std::clamp<std::int64_t>(AudioTime::frameCount(span.lowerBound, rate, RoundingRule::towardZero), 0, total);
    const std::int64_t end = std::clamp<std::int64_t>(
        AudioTime::frameCount(span.upperBound, rate, RoundingRule::towardZero), first, std::max(first, total));
    if (total < 1 || bins <= 0 || !(rate > 0) || channels <= 0 || first >= end) return {};

    // The same filters playback applies, so what is drawn is heard.
    const auto cascade = FilterCascade::ofEdit(rate, edit);
    const std::int64_t warmup =
        cascade ? std::int64_t(std::ceil(rate * warmupPeriods / cascade->lowestCorner)) : 0;
    const FilterCascade* filters = cascade ? &*cascade : nullptr;

    const std::int64_t spanFrames = end - first;
    int count = 1;
    const int processors = workers.resolved();
    if (file->isLinearPCM() && spanFrames >= parallelFrames && bins >= parallelBins && processors >= 2) {
        const std::int64_t share = std::max(smallestFilteredShare, 4 * warmup);
        count = int(std::max<std::int64_t>(1, std::min<std::int64_t>({processors, spanFrames / share, maximumWorkers})));
    }
    workers.report(count);
    std::vector<float> peaks(std::size_t(2 * bins), 0.0f);

    if (count == 1) {
        auto buffer = AudioPCMBuffer::makeProcessing(rate, channels, std::min(spanFrames, filteredChunkFrames));
        if (!buffer) return {};
        Filter filter = filterFor(filters, channels);
        const bool finished = scan(*file, *buffer, first, first, end, total, bins, peaks.data(), filter,
                                   [&] { return cancelled(cancel); });
        return finished ? peaks : std::vector<float>{};
    }
    file.reset();
    const std::int64_t firstBin = first * bins / total;
    const std::int64_t endBin = std::min((end - 1) * bins / total + 1, bins);
    if (endBin <= firstBin) return peaks;
    const std::int64_t spanBins = endBin - firstBin;
    std::vector<WorkerRange> ranges;
    for (int w = 0; w < count; ++w) {
        const std::int64_t b0 = firstBin + std::int64_t(w) * spanBins / count;
        const std::int64_t b1 = firstBin + std::int64_t(w + 1) * spanBins / count;
        const std::int64_t measureFrom = std::max(binStart(b0, total, bins), first);
        const std::int64_t to = std::min(binStart(b1, total, bins), end);
        ranges.push_back({std::max(measureFrom - warmup, first), measureFrom, to});
    }
    return scanParallel(url, ranges, total, bins, filteredChunkFrames, filters, warmup, std::move(peaks),
                        cancel);
}

std::vector<float> columns(const std::vector<float>& peaks, ClosedRange visible, double duration,
                           std::int64_t columns) {
    if (peaks.size() < 2 || columns <= 0 || !std::isfinite(duration) || !(duration > 0)) return {};
    const double lo = std::clamp(visible.lowerBound, 0.0, duration);
    const double hi = std::clamp(visible.upperBound, lo, duration);
    if (!(hi - lo > 0)) return {};
    std::vector<float> out(std::size_t(2 * columns), 0.0f);
    csimd_columns_f32(peaks.data(), std::int64_t(peaks.size() / 2), columns, out.data(), lo, hi - lo, duration);
    return out;
}

}  // namespace velk::WaveformPeaks
