#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <tuple>
#include <utility>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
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

    // The blocks a chunk of `frames` is cut into.
    int splitOf(std::int64_t frames) const {
        return warmup > 0 ? int(std::clamp<std::int64_t>(frames / (4 * warmup), 1, blocks)) : 1;
    }

    void run(float* const* channels, int count, std::int64_t frames) {
        const auto& coefficients = cascade->coefficients;
        const int sections = cascade->sections;
        const int split = splitOf(frames);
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

// Where the peaks go and from which frame on they are measured.
struct PeakSink {
    std::int64_t measureFrom;
    std::int64_t total;
    std::int64_t bins;
    float* peaks;

    // Folds the buffer's frames, the first being frame `position` of the file.
    void fold(AudioPCMBuffer& buffer, std::int64_t position) const {
        const std::int64_t got = buffer.frameLength;
        const std::int64_t skip = std::clamp<std::int64_t>(measureFrom - position, 0, got);
        if (skip >= got) return;
        std::vector<float*> pointers(std::size_t(buffer.channels));
        for (int c = 0; c < buffer.channels; ++c) pointers[std::size_t(c)] = buffer.floatChannel(c) + skip;
        csimd_peaks_chunk_f32(pointers.data(), buffer.channels, position + skip, got - skip, total, bins, peaks);
    }
};

// Reads frames from ..< to through `filter` and folds them into the peaks.
// False when `stop` asked to end early.
bool scan(AudioFile& file, AudioPCMBuffer& buffer, std::int64_t from, std::int64_t to, const PeakSink& sink,
          Filter& filter, const std::function<bool()>& stop) {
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
        sink.fold(buffer, position);
        position += got;
    }
    return true;
}

// The same steps as `scan` with a split filter, two chunks at a time so
// that twice the blocks run side by side. Only a chunk's first block
// continues from the chunk before it (the last block's state); every later
// block settles on its own. So a chunk's first block is held back and
// filtered with the next pair's blocks, once the state it continues from is
// known, and chunks are folded in order. Full chunks go in pairs; from the
// first short one on, `scan` goes on chunk by chunk.
bool scanPaired(AudioFile& file, std::vector<AudioPCMBuffer>& buffers, std::int64_t from, std::int64_t to,
                const PeakSink& sink, Filter& filter, const std::function<bool()>& stop) {
    const int channels = buffers[0].channels;
    const std::int64_t chunk = buffers[0].frameCapacity;
    const int split = filter.splitOf(chunk);
    const std::int64_t length = chunk / split;
    const std::int64_t rest = chunk - split * length;
    const std::int64_t warmup = filter.warmup;
    const std::size_t perChannel = std::size_t(2 * filter.cascade->sections);
    const std::size_t perChunk = std::size_t(channels) * perChannel;
    const double* coefficients = filter.cascade->coefficients.data();
    const int sections = filter.cascade->sections;
    const auto kernel = [&](std::vector<float*>& lanes, std::int64_t frames, double* state) {
        csimd_biquad_f32(lanes.data(), int(lanes.size()), frames, coefficients, sections, state);
    };

    AudioPCMBuffer* held = nullptr;  // its first block not yet filtered
    std::int64_t heldAt = 0;
    std::vector<double> heldState(perChunk);  // where that block continues from
    std::vector<double> laneState;
    std::vector<float> seams;
    std::vector<float*> lanes;
    std::size_t next = 0;
    file.setFramePosition(from);
    std::int64_t position = from;
    const auto read = [&](AudioPCMBuffer& buffer) {
        buffer.frameLength = 0;
        if (position < to) file.read(buffer, std::min(chunk, to - position));
        position += std::max<std::int64_t>(buffer.frameLength, 0);
        return buffer.frameLength;
    };
    const auto finishHeld = [&] {
        if (!held) return;
        lanes.clear();
        for (int c = 0; c < channels; ++c) lanes.push_back(held->floatChannel(c));
        kernel(lanes, length, heldState.data());
        sink.fold(*held, heldAt);
        held = nullptr;
    };

    // The held block, `a`'s blocks and those of `b` when there is one, side
    // by side; `b`'s first block is then held.
    const auto round = [&](AudioPCMBuffer& a, std::int64_t aAt, AudioPCMBuffer* b, std::int64_t bAt) {
        std::vector<AudioPCMBuffer*> chunks{&a};
        if (b) chunks.push_back(b);
        // The later blocks settle on copies of the frames before them, as
        // the blocks before overwrite those frames.
        const std::size_t fresh = chunks.size() * std::size_t((split - 1) * channels);
        seams.resize(fresh * std::size_t(warmup));
        lanes.clear();
        for (AudioPCMBuffer* buffer : chunks)
            for (int k = 1; k < split; ++k)
                for (int c = 0; c < channels; ++c) {
                    float* seam = seams.data() + lanes.size() * std::size_t(warmup);
                    std::copy_n(buffer->floatChannel(c) + k * length - warmup, warmup, seam);
                    lanes.push_back(seam);
                }
        const std::size_t carried = std::size_t(held ? 2 : 1) * perChunk;
        laneState.assign(carried + fresh * perChannel, 0.0);
        kernel(lanes, warmup, laneState.data() + carried);

        // The held first block, `a`'s first one, then the later blocks.
        lanes.clear();
        if (held) {
            std::copy(heldState.begin(), heldState.end(), laneState.begin());
            for (int c = 0; c < channels; ++c) lanes.push_back(held->floatChannel(c));
        }
        std::copy(filter.state.begin(), filter.state.end(), laneState.begin() + std::ptrdiff_t(carried - perChunk));
        for (int c = 0; c < channels; ++c) lanes.push_back(a.floatChannel(c));
        for (AudioPCMBuffer* buffer : chunks)
            for (int k = 1; k < split; ++k)
                for (int c = 0; c < channels; ++c) lanes.push_back(buffer->floatChannel(c) + k * length);
        kernel(lanes, length, laneState.data());

        // Each chunk's last block goes on over the frames the blocks leave.
        std::vector<std::size_t> last;
        for (std::size_t i = 0; i < chunks.size(); ++i)
            last.push_back(carried + ((i + 1) * std::size_t((split - 1) * channels) - std::size_t(channels)) * perChannel);
        if (rest > 0)
            for (std::size_t i = 0; i < chunks.size(); ++i) {
                lanes.clear();
                for (int c = 0; c < channels; ++c) lanes.push_back(chunks[i]->floatChannel(c) + split * length);
                kernel(lanes, rest, laneState.data() + last[i]);
            }
        std::copy_n(laneState.begin() + std::ptrdiff_t(last.back()), perChunk, filter.state.begin());
        if (b) std::copy_n(laneState.begin() + std::ptrdiff_t(last.front()), perChunk, heldState.begin());
        if (held) sink.fold(*held, heldAt);
        sink.fold(a, aAt);
        held = b;
        heldAt = bAt;
    };
    // A short chunk after the pairs, then `scan` for what is left.
    const auto finish = [&](AudioPCMBuffer& buffer, std::int64_t at) {
        if (buffer.frameLength <= 0) return true;
        lanes.clear();
        for (int c = 0; c < channels; ++c) lanes.push_back(buffer.floatChannel(c));
        filter.run(lanes.data(), channels, buffer.frameLength);
        sink.fold(buffer, at);
        return position >= to || scan(file, buffer, position, to, sink, filter, stop);
    };

    while (true) {
        if (stop()) return false;
        AudioPCMBuffer& a = buffers[next++ % 3];
        const std::int64_t aAt = position;
        if (read(a) != chunk) {
            finishHeld();
            return finish(a, aAt);
        }
        if (stop()) return false;
        AudioPCMBuffer& b = buffers[next++ % 3];
        const std::int64_t bAt = position;
        if (read(b) != chunk) {
            round(a, aAt, nullptr, 0);
            return finish(b, bAt);
        }
        round(a, aAt, &b, bAt);
    }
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
        HandOff::spread([&](std::size_t w) {
            const WorkerRange range = ranges[w];
            if (range.to <= range.measureFrom) return;
            try {
                const auto file = AudioFile::open(url);
                auto buffer = AudioPCMBuffer::makeProcessing(file->sampleRate(), file->channels(),
                                                             std::min(range.to - range.readFrom, chunkFrames));
                if (!buffer) return;
                Filter filter = filterFor(cascade, file->channels(), warmup);
                const PeakSink sink{range.measureFrom, total, bins, peaks.data()};
                if (!cascade || filter.splitOf(buffer->frameCapacity) < 2) {
                    scan(*file, *buffer, range.readFrom, range.to, sink, filter, stop);
                    return;
                }
                std::vector<AudioPCMBuffer> buffers;
                buffers.reserve(3);
                buffers.push_back(std::move(*buffer));
                buffers.push_back(buffers.front());
                buffers.push_back(buffers.front());
                scanPaired(*file, buffers, range.readFrom, range.to, sink, filter, stop);
            } catch (...) {
                status.record(std::current_exception());
            }
        }),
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
            scan(*file, *buffer, 0, total, {0, total, bins, peaks.data()}, none, [&] { return cancelled(cancel); });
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
        const bool finished =
            scan(*file, *buffer, first, end, {first, total, bins, peaks.data()}, filter, [&] { return cancelled(cancel); });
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
