/*
 * Computes a picture of a sound's band levels over time from a buffer or a file. Both routes mix
 * to mono, measure columns of band values with one worker per parallel run, keep the largest value
 * met, and finally turn the values into 8-bit levels relative to it. A file is measured while its
 * next part is being read: linear PCM with gaps between the windows is read window by window,
 * other files as one moving run of mono samples. The plan holds the tables the workers share and
 * must outlive them, since they only point to it.
 */
#include "VelkCore/Features/Music/Editor/Sonogram.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "csimd.h"

namespace velk {

namespace {

constexpr double twoPi = 6.283185307179586;
// Columns are measured in parallel only in batches of this many or more,
// with at least half of it per run.
constexpr std::int64_t parallelColumns = 64;
constexpr std::int64_t columnsPerRun = 32;
constexpr int maximumWorkers = 8;
// Levels are converted and transposed this many columns at a time.
constexpr std::int64_t tileColumns = 128;
constexpr std::int64_t readFrames = 524'288;
// As 10 × log10 this is −120 dB; it keeps the logarithm of a zero peak finite.
constexpr float floorPower = 1e-12f;
// A picture whose loudest value is no higher than this stays all zeros.
constexpr float silentDecibels = -90;

bool cancelled(const CancelToken* cancel) { return cancel && cancel->isCancelled(); }

// Measures columns first ..< first + n, column c from `count` samples at
// mono[at] where place(c) gives {at, count}; returns the largest band value.
template <typename Place>
float measureColumns(std::vector<SpectrogramWorker>& workers, const float* mono, const Place& place,
                     std::int64_t first, std::int64_t n, std::int64_t bands, float* columnPeaks) {
    const auto run = [&](SpectrogramWorker& worker, std::int64_t c0, std::int64_t c1) {
        float peak = 0;
        for (std::int64_t c = c0; c < c1; ++c) {
            const auto [at, count] = place(c);
            peak = std::max(peak, worker.measure(mono, at, count, columnPeaks + c * bands));
        }
        return peak;
    };
    // Small batches run on the calling thread; at least one worker must exist.
    if (n < parallelColumns || workers.size() < 2) return run(workers[0], first, first + n);
    // With 100 columns and 8 workers this gives 3 runs: 0 to 33, 33 to 66 and 66 to 100, end
    // excluded. Each run has its own worker, its own columns and its own peak, so no locking is
    // needed.
    const auto runs = std::min<std::int64_t>(n / columnsPerRun, std::int64_t(workers.size()));
    std::vector<float> runPeaks(std::size_t(runs), 0.0f);
    tbb::parallel_for(
        std::int64_t{0}, runs,
        HandOff::spread([&](std::int64_t w) {
            runPeaks[std::size_t(w)] =
                run(workers[std::size_t(w)], first + w * n / runs, first + (w + 1) * n / runs);
        }),
        tbb::simple_partitioner());
    return *std::max_element(runPeaks.begin(), runPeaks.end());
}

// The same for a mono run that starts at file frame monoStart and ends at
// bufferedEnd, column c's window starting at frame c × hop.
float measureBatch(std::vector<SpectrogramWorker>& workers, const float* mono, std::int64_t monoStart,
                   std::int64_t bufferedEnd, std::int64_t hop, std::int64_t first, std::int64_t n, std::int64_t bands,
                   std::int64_t window, float* columnPeaks) {
    const auto place = [&](std::int64_t c) {
        const std::int64_t start = c * hop;
        // A window reaching past the buffered frames gets only what is there, and 0 samples when
        // it starts beyond them.
        return std::pair{start - monoStart, std::clamp<std::int64_t>(bufferedEnd - start, 0, window)};
    };
    return measureColumns(workers, mono, place, first, n, bands, columnPeaks);
}

// Turns band values into 8-bit levels 80 dB deep below the loudest and
// writes them band-major, 128 columns at a time.
Spectrogram levels(const std::vector<float>& columnPeaks, std::int64_t columns, std::int64_t bands, double rate,
                   float scaleSq, float topPeak, int workers) {
    Spectrogram result;
    result.columns = columns;
    result.bands = bands;
    result.topFrequency = std::min(rate * 0.5, SpectrogramBuilder::highestFrequency);
    result.values.assign(std::size_t(columns * bands), 0);
    // The values are powers, hence 10 and not 20 before the logarithm.
    const float peak = 10 * std::log10(std::max(scaleSq * topPeak, floorPower));
    result.peakDecibels = std::isfinite(peak) ? peak : silentDecibels;
    if (!std::isfinite(peak) || !(peak > silentDecibels)) return result;

    // Column values are left unscaled; the floor is divided by the scale instead, so both can be
    // compared.
    const float floorRaw = scaleSq > 0 ? floorPower / scaleSq : 0;
    const float ref = std::max(topPeak, floorRaw);
    // 1e-8 in power is 80 dB below the reference.
    const float lowest = ref * 1e-8f, inverse = 1 / ref;
    const auto tile = [&](std::int64_t t, std::vector<std::uint8_t>& scratch) {
        const std::int64_t c0 = t * tileColumns, c1 = std::min(c0 + tileColumns, columns);
        const float* from = columnPeaks.data() + c0 * bands;
        // The scratch holds one column after another; the transpose writes them as parts of the
        // band rows. Tiles cover separate columns, so threads never write the same value.
        csimd_spectrogram_levels_u8(from, (c1 - c0) * bands, lowest, ref, inverse, scratch.data());
        csimd_transpose_u8(scratch.data(), c1 - c0, bands, columns, c0, result.values.data());
    };
    const std::int64_t tiles = (columns + tileColumns - 1) / tileColumns;
    const std::int64_t threads = std::min<std::int64_t>(tiles, std::max(workers, 1));
    tbb::parallel_for(
        std::int64_t{0}, threads,
        HandOff::spread([&](std::int64_t w) {
            std::vector<std::uint8_t> scratch(std::size_t(tileColumns * bands));
            for (std::int64_t t = w * tiles / threads; t < (w + 1) * tiles / threads; ++t) tile(t, scratch);
        }),
        tbb::simple_partitioner());
    return result;
}

int workersFor(std::int64_t columns, const WorkerCount& workers) {
    // Below parallelColumns, measureColumns would use only the first worker, so no more are made.
    return columns < parallelColumns ? 1 : std::min(std::max(workers.resolved(), 1), maximumWorkers);
}

std::vector<SpectrogramWorker> makeWorkers(const SpectrogramPlan& plan, int count) {
    std::vector<SpectrogramWorker> made;
    made.reserve(std::size_t(count));
    for (int w = 0; w < count; ++w) made.emplace_back(plan);
    return made;
}

void mixToMono(const AudioPCMBuffer& buffer, std::int64_t from, std::int64_t count, float* to) {
    std::vector<const float*> planes(std::size_t(buffer.channels));
    for (int c = 0; c < buffer.channels; ++c) planes[std::size_t(c)] = buffer.floatChannel(c) + from;
    csimd_planar_to_mono_f32(planes.data(), std::uint32_t(buffer.channels), count, to);
}

// Consecutive mono samples of a file from frame `start` on. Frames no
// column's window covers are neither written nor read, so they are left as
// they happen to be rather than mixed or cleared.
class MonoRun {
public:
    // The file frame of data_[0]; the samples after it are numbered without gaps, even where some
    // were not written.
    std::int64_t start = 0;
    std::int64_t size = 0;

    explicit MonoRun(std::int64_t capacity) : data_(new float[std::size_t(capacity)]), capacity_(capacity) {}
    std::int64_t end() const { return start + size; }
    const float* data() const { return data_.get(); }

    // Forgets every frame before p; an empty run starts at `otherwise`.
    void dropBefore(std::int64_t p, std::int64_t otherwise) {
        if (end() <= p) {
            // The start given here matters when nothing is appended afterwards; append sets it
            // anew for an empty run.
            size = 0;
            start = otherwise;
        } else if (p > start) {
            // Source and target can overlap, which memcpy does not allow.
            std::memmove(data_.get(), data_.get() + (p - start), std::size_t(end() - p) * sizeof(float));
            size = end() - p;
            start = p;
        }
    }

    // Frames from..< from + count of `chunk` (whose first frame is file
    // frame chunkStart) appended; only those inside a window of columns
    // first ..< columns are mixed.
    void append(const AudioPCMBuffer& chunk, std::int64_t chunkStart, std::int64_t from, std::int64_t count,
                std::int64_t first, std::int64_t columns, std::int64_t hop, std::int64_t window) {
        if (size == 0) start = chunkStart + from;
        if (size + count > capacity_) {
            const std::int64_t grown = std::max(size + count, 2 * capacity_);
            std::unique_ptr<float[]> larger(new float[std::size_t(grown)]);
            std::copy_n(data_.get(), size, larger.get());
            data_ = std::move(larger);
            capacity_ = grown;
        }
        // The run is contiguous: the appended frames start at its end.
        const std::int64_t a = end(), b = a + count;
        size += count;
        // Windows that overlap or touch leave no frame between them to skip.
        if (hop <= window) {
            mixToMono(chunk, from, count, data_.get() + (a - start));
            return;
        }
        // Windows are apart: only their own frames.
        for (std::int64_t c = std::max(first, (a - window) / hop); c < columns && c * hop < b; ++c) {
            // Each window is cut to the appended frames: with hop 5000, window 3000 and frames
            // 4000 to 12000, column 0 gives nothing, column 1 gives 5000 to 8000 and column 2
            // gives 10000 to 12000.
            const std::int64_t lo = std::max(a, c * hop), hi = std::min(b, c * hop + window);
            if (lo < hi) mixToMono(chunk, lo - chunkStart, hi - lo, data_.get() + (lo - start));
        }
    }

private:
    std::unique_ptr<float[]> data_;
    std::int64_t capacity_;
};

// Measures every column of a file whose windows lie apart and which seeks
// cheaply: each window's frames are read on their own, so the frames between
// windows are never decoded. A batch is measured while the next one is read.
// Returns the largest band value, nothing when cancelled or out of memory.
std::optional<float> measureApart(AudioFile& file, std::int64_t columns, std::int64_t step, std::int64_t window,
                                  std::int64_t bands, std::vector<SpectrogramWorker>& workers, float* columnPeaks,
                                  const CancelToken* cancel) {
    const std::int64_t perBatch = std::max<std::int64_t>(readFrames / window, 1);
    auto buffer = AudioPCMBuffer::makeProcessing(file.sampleRate(), file.channels(), window);
    if (!buffer) return std::nullopt;
    // One buffer is filled while the other is measured; slot switches between them.
    std::vector<float> gathered[2];
    std::vector<std::int64_t> counts[2];
    for (int k = 0; k < 2; ++k) {
        gathered[k].resize(std::size_t(perBatch * window));
        counts[k].resize(std::size_t(perBatch));
    }
    HandOff::Group<tbb::task_group> measuring;
    float topPeak = 0, batchPeak = 0;
    try {
        for (std::int64_t first = 0, slot = 0; first < columns; first += perBatch, slot ^= 1) {
            if (cancelled(cancel)) {
                measuring.wait();
                return std::nullopt;
            }
            const std::int64_t last = std::min(first + perBatch, columns);
            float* into = gathered[slot].data();
            std::int64_t* got = counts[slot].data();
            for (std::int64_t c = first; c < last; ++c) {
                file.setFramePosition(c * step);
                file.read(*buffer, window);
                // Near the end of the file a read can be short; measuring uses this count and
                // ignores the stale rest.
                got[c - first] = buffer->frameLength;
                mixToMono(*buffer, 0, buffer->frameLength, into + (c - first) * window);
            }
            // The previous batch must end first: the workers and batchPeak serve one batch at a
            // time, and its buffer is filled again in the next round.
            measuring.wait();
            topPeak = std::max(topPeak, batchPeak);
            // into, got, first and last are captured by value because the loop moves on while the
            // task runs.
            measuring.run([&workers, &batchPeak, into, got, first, last, window, bands, columnPeaks] {
                const auto place = [&](std::int64_t c) { return std::pair{(c - first) * window, got[c - first]}; };
                batchPeak = measureColumns(workers, into, place, first, last - first, bands, columnPeaks);
            });
        }
        measuring.wait();
    } catch (...) {
        // The task refers to locals of this function, so it has to end before they are destroyed.
        measuring.wait();
        throw;
    }
    // The loop adds a batch's peak one round later, so the last one is still missing.
    return std::max(topPeak, batchPeak);
}

}  // namespace

bool Spectrogram::isEmpty() const {
    // A size that does not match the dimensions also counts as empty; the unsigned product cannot
    // run into signed overflow.
    return columns <= 0 || bands <= 0 || std::uint64_t(columns) * std::uint64_t(bands) != values.size();
}

std::uint8_t Spectrogram::value(std::int64_t band, std::int64_t column) const {
    if (band < 0 || column < 0 || band >= bands || column >= columns) return 0;
    const auto index = std::size_t(band * columns + column);
    return index < values.size() ? values[index] : 0;
}

SpectrogramBandEdges SpectrogramBandEdges::of(double top, std::int64_t bands) {
    // Keeps the lower edge under a top that lies below the usual lowest frequency.
    const double low = top < SpectrogramBuilder::lowestFrequency ? top * 0.5 : SpectrogramBuilder::lowestFrequency;
    // Edges grow by a constant factor: from 100 to 1600 in 4 bands the ratio is 2, with edges at
    // 100, 200, 400, 800 and 1600.
    return {top, low, std::pow(top / low, 1.0 / double(bands))};
}

double SpectrogramBandEdges::lower(std::int64_t band) const { return low * std::pow(ratio, double(band)); }
double SpectrogramBandEdges::upper(std::int64_t band) const { return low * std::pow(ratio, double(band + 1)); }

void SpectrogramPlan::bandAreas(double rate, std::int64_t window, std::int64_t bands,
                                std::vector<std::int32_t>& starts, std::vector<std::int32_t>& ends) {
    // Without a usable frequency range each band keeps this one bin.
    starts.assign(std::size_t(bands), 1);
    ends.assign(std::size_t(bands), 2);
    const auto edges = SpectrogramBandEdges::of(std::min(rate * 0.5, SpectrogramBuilder::highestFrequency), bands);
    if (!(edges.top > edges.low)) return;
    const double binWidth = rate / double(window);
    const std::int64_t half = window / 2;
    for (std::int64_t k = 0; k < bands; ++k) {
        // Bin 0, the constant part of the signal, is left out.
        const auto start = std::clamp<std::int64_t>(std::int64_t(std::ceil(edges.lower(k) / binWidth)), 1, half);
        // The end is excluded and at least one past the start, so a band between two bins still
        // gets one: with bins 10 wide, a band of 32 to 38 gives start 4 and end 5.
        const auto end = std::clamp<std::int64_t>(std::int64_t(std::floor(edges.upper(k) / binWidth)) + 1,
                                                  start + 1, half + 1);
        starts[std::size_t(k)] = std::int32_t(start);
        ends[std::size_t(k)] = std::int32_t(end);
    }
}

std::unique_ptr<SpectrogramPlan> SpectrogramPlan::make(double rate, std::int64_t window, std::int64_t bands) {
    // The rate comparison is negated so that NaN is refused too. An even window of at least 2
    // keeps half at 1 or more, which the clamps in bandAreas need.
    if (window <= 1 || window % 2 != 0 || window > INT32_MAX || bands <= 0 || !(rate > 0)) return nullptr;
    std::unique_ptr<SpectrogramPlan> plan(new SpectrogramPlan());
    plan->setup = csimd_dft_setup_create(std::int32_t(window), 1);
    if (!plan->setup) return nullptr;
    plan->window = window;
    plan->half = window / 2;
    plan->bands = bands;
    plan->taper.resize(std::size_t(window));
    double sum = 0;
    for (std::int64_t i = 0; i < window; ++i) {
        // A periodic Hann window, divided by window and not window − 1: for 4 samples it is 0,
        // 0.5, 1, 0.5.
        plan->taper[std::size_t(i)] = float(0.5 - 0.5 * std::cos(twoPi * double(i) / double(window)));
        sum += plan->taper[std::size_t(i)];
    }
    // Takes the taper's sum out of a power value; with the 4 samples above the sum is 2 and the
    // factor 0.25.
    plan->scaleSq = sum > 0 ? float(1 / (sum * sum)) : 0.0f;
    bandAreas(rate, window, bands, plan->bandStarts, plan->bandEnds);
    return plan;
}

SpectrogramPlan::~SpectrogramPlan() { csimd_dft_setup_destroy(setup); }

SpectrogramWorker::SpectrogramWorker(const SpectrogramPlan& plan) : plan_(&plan) {}

float SpectrogramWorker::measure(const float* samples, std::int64_t at, std::int64_t count, float* into) {
    const SpectrogramPlan& plan = *plan_;
    const std::int64_t n = std::clamp<std::int64_t>(count, 0, plan.window);
    // The window is not re-scaled for a short tail.
    return csimd_spectrogram_column_f32(plan.setup, n > 0 ? samples + at : nullptr, n, plan.taper.data(),
                                        plan.bandStarts.data(), plan.bandEnds.data(), plan.bands, into);
}

namespace SpectrogramBuilder {

std::int64_t hop(std::int64_t frames, std::int64_t maximumColumns) {
    // Rounded up, then capped. If finestHop were 100, 1050 frames would make 11 columns with a hop
    // of 95, or with a cap of 5 a hop of 210.
    const std::int64_t columns = std::min((frames + finestHop - 1) / finestHop, maximumColumns);
    return columns > 0 ? std::max<std::int64_t>(frames / columns, 1) : 0;
}

Spectrogram compute(const AudioPCMBuffer& buffer, std::int64_t maximumColumns, std::int64_t bands,
                    const CancelToken* cancel, WorkerCount workers) {
    workers.report(0);
    const std::int64_t frames = buffer.frameLength;
    if (maximumColumns <= 0 || bands <= 0 || !(buffer.sampleRate > 0) || buffer.channels <= 0 || frames <= 0)
        return Spectrogram::empty();
    const auto plan = SpectrogramPlan::make(buffer.sampleRate, window, bands);
    if (!plan || cancelled(cancel)) return Spectrogram::empty();
    // Must agree with the count inside hop: columns × step then never exceeds the frames, and the
    // last window starts inside the sound.
    const std::int64_t columns = std::min((frames + finestHop - 1) / finestHop, maximumColumns);
    const std::int64_t step = hop(frames, maximumColumns);

    std::vector<float> mono(std::size_t(frames), 0.0f);
    if (buffer.isPlanarFloat()) mixToMono(buffer, 0, frames, mono.data());
    if (cancelled(cancel)) return Spectrogram::empty();

    const int count = workersFor(columns, workers);
    workers.report(count);
    auto scratch = makeWorkers(*plan, count);
    std::vector<float> columnPeaks(std::size_t(columns * bands), 0.0f);
    const float topPeak =
        measureBatch(scratch, mono.data(), 0, frames, step, 0, columns, bands, window, columnPeaks.data());
    if (cancelled(cancel)) return Spectrogram::empty();
    return levels(columnPeaks, columns, bands, buffer.sampleRate, plan->scaleSq, topPeak, count);
}

Spectrogram compute(const std::filesystem::path& url, std::int64_t maximumColumns, std::int64_t bands,
                    const CancelToken* cancel, WorkerCount workers) {
    workers.report(0);
    if (maximumColumns <= 0 || bands <= 0) return Spectrogram::empty();
    auto file = AudioFile::open(url);
    const double rate = file->sampleRate();
    const int channels = file->channels();
    const std::int64_t length = file->length();
    if (!(rate > 0) || channels <= 0 || length <= 0) return Spectrogram::empty();
    const auto plan = SpectrogramPlan::make(rate, window, bands);
    auto buffer = AudioPCMBuffer::makeProcessing(rate, channels, readFrames);
    if (!plan || !buffer) return Spectrogram::empty();
    const std::int64_t columns = std::min((length + finestHop - 1) / finestHop, maximumColumns);
    const std::int64_t step = hop(length, maximumColumns);
    const int count = workersFor(columns, workers);
    workers.report(count);
    auto scratch = makeWorkers(*plan, count);
    std::vector<float> columnPeaks(std::size_t(columns * bands), 0.0f);
    // Only gaps between windows make separate reads worthwhile, and only linear PCM is taken to
    // seek cheaply.
    if (step > window && file->isLinearPCM()) {
        const auto topPeak = measureApart(*file, columns, step, window, bands, scratch, columnPeaks.data(), cancel);
        if (!topPeak || cancelled(cancel)) return Spectrogram::empty();
        return levels(columnPeaks, columns, bands, rate, plan->scaleSq, *topPeak, count);
    }

    // About one chunk plus one window of mono samples.
    MonoRun work(readFrames + window);
    // readPosition is the next file frame to read, next the first column not yet given to a batch.
    std::int64_t readPosition = 0, next = 0;
    bool atEnd = false;
    float topPeak = 0;
    // A batch is measured while the next chunk is read: the batch reads only
    // `work` and the read fills only `buffer`, so they never meet; `work`
    // changes only once the batch has ended.
    HandOff::Group<tbb::task_group> measuring;
    float batchPeak = 0;
    // Claims the columns up to last when called, before the returned task runs. The task needs
    // first as a copy, since next already stands at last by then.
    const auto batch = [&](std::int64_t last) {
        const std::int64_t first = next, end = work.end();
        next = last;
        return [&, first, last, end] {
            batchPeak = measureBatch(scratch, work.data(), work.start, end, step, first, last - first, bands, window,
                                     columnPeaks.data());
        };
    };
    const auto finishBatch = [&] {
        measuring.wait();
        topPeak = std::max(topPeak, batchPeak);
        batchPeak = 0;
    };
    try {
        while (next < columns) {
            if (cancelled(cancel)) {
                measuring.wait();
                return Spectrogram::empty();
            }
            std::int64_t got = 0;
            if (!atEnd) {
                file->read(*buffer, std::min(length - readPosition, readFrames));
                got = buffer->frameLength;
            }
            // Everything below changes work or starts a new batch, so the running one must end
            // here, and not sooner: the read above is what it overlaps with.
            finishBatch();
            // No later column needs a frame before this one.
            const std::int64_t p = next * step;
            work.dropBefore(p, readPosition);
            if (!atEnd) {
                const std::int64_t chunkStart = readPosition;
                readPosition += got;
                // A read that yields nothing ends the loop even when the file promised more
                // frames.
                atEnd = got <= 0 || readPosition >= length;
                // With wide gaps a whole chunk can lie before the next window; it is skipped.
                if (got > 0 && chunkStart + got > p) {
                    const std::int64_t from = std::max<std::int64_t>(p - chunkStart, 0);
                    work.append(*buffer, chunkStart, from, got - from, next, columns, step, window);
                }
            }
            if (atEnd) {
                // No more frames will come, so the remaining columns are measured right here,
                // short or empty windows included.
                batch(columns)();
                finishBatch();
                break;
            }
            const std::int64_t end = work.end();
            if (end >= window) {
                // Counts the columns whose windows are complete: with window 400, step 100 and end
                // 1000, (1000 − 400) / 100 + 1 = 7, and column 6 covers 600 to 1000.
                const std::int64_t last = std::min((end - window) / step + 1, columns);
                if (last > next) measuring.run(batch(last));
            }
        }
        // The loop also ends once the last columns are handed out, with their batch still running.
        finishBatch();
    } catch (...) {
        measuring.wait();
        throw;
    }
    if (cancelled(cancel)) return Spectrogram::empty();
    return levels(columnPeaks, columns, bands, rate, plan->scaleSq, topPeak, count);
}

}  // namespace SpectrogramBuilder

}  // namespace velk
