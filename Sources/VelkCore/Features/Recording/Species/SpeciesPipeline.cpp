/*
 * Listens to many recordings at once and hands over a recording's detections when its last window
 * is scored. Producer threads claim recordings, decode them in chunks and write the windows into
 * rows of borrowed batch slots; consumer threads score the batches and give the slots back. One
 * shared state holds both queues and the counts that tell when a recording is complete. Complete
 * recordings leave through a gate that calls the caller one at a time. A run plans its threads
 * first, joins producers before consumers, and throws errors only after both have ended.
 */
#include "VelkCore/Features/Recording/Species/SpeciesPipeline.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesDetector.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "Audio/csimd_resample.h"
#include "csimd_species.h"

namespace velk {

namespace {

using Slot = SpeciesClassifier::Slot;
using IsCanceled = SpeciesPipeline::IsCanceled;

// Cancellation is polled and wakes nobody, so waits are timed: a waiting thread asks isCanceled
// again after about 50 ms at the latest.
constexpr auto stateWait = std::chrono::milliseconds(50);
constexpr std::int64_t windowSamples = SpeciesClassifier::windowSamples;
constexpr double pipelineRate = SpeciesClassifier::sampleRate;
constexpr std::int64_t maxEstimatedWindows = (std::int64_t{1} << 62) - 1;
constexpr std::size_t activeWindowRoom = 24;  // 20 windows in a 60-s chunk, with room
constexpr std::string_view pipelineModelName = "BirdNET";

// Where a batch row came from. The times are seconds from the start of the recording, not of the
// chunk.
struct WindowMeta {
    std::size_t itemIndex = 0;
    double start = 0;
    double end = 0;
};

struct FilledBatch {
    Slot slot;
    std::vector<WindowMeta> metas;  // row r holds metas[r]; later rows are stale and ignored
};

// Made only for a window with candidates. The start is kept because batches may be scored out of
// order and the hits are sorted by it later.
struct WindowHit {
    double start = 0;
    std::vector<SpeciesDetection> detections;
};

struct Released {
    std::size_t itemIndex = 0;
    std::vector<SpeciesDetection> detections;
};

// Everything the threads of one run share; every field under `lock`.
class PipelineState {
public:
    PipelineState(std::vector<Slot> slots, std::size_t itemCount, std::int64_t estimatedBatches)
        : freeSlots(std::move(slots)),
          itemCount(itemCount),
          remainingBatches(estimatedBatches),
          pendingWindows(itemCount, 0),
          decodeFinished(itemCount, false),
          decodeFailed(itemCount, false),
          committed(itemCount, false),
          windowHits(itemCount) {}

    std::mutex lock;
    // Serves both sides: producers wait on it for a free slot, consumers for a ready batch.
    std::condition_variable cond;
    std::vector<Slot> freeSlots;
    std::deque<FilledBatch> readyBatches;
    std::size_t nextItem = 0;
    std::size_t itemCount = 0;
    // Batches expected but not yet taken, estimated from the durations. It can be too high or too
    // low, so it only decides when a worker with a minimum leaves.
    std::int64_t remainingBatches = 0;
    bool producersDone = false;
    bool aborted = false;
    // The first error of each sort, kept until run has joined its threads. fatalError aborts the
    // run; firstReadError costs only its own recording.
    std::optional<ModelPredictionError> fatalError;
    std::exception_ptr firstReadError;
    // Windows written to a batch but not yet scored, per recording. Zero means complete only
    // together with decodeFinished, as more windows may still be decoded.
    std::vector<std::int64_t> pendingWindows;
    std::vector<bool> decodeFinished;
    std::vector<bool> decodeFailed;
    std::vector<bool> committed;
    std::vector<std::vector<WindowHit>> windowHits;

    // Caller holds the lock. True (with the run aborted) when it is to stop.
    bool stopsLocked(const IsCanceled& isCanceled) {
        if (!aborted && !isCanceled()) return false;
        aborted = true;
        cond.notify_all();
        return true;
    }
    bool stops(const IsCanceled& isCanceled) {
        std::lock_guard guard(lock);
        return stopsLocked(isCanceled);
    }

    // Waits for a free slot and returns null when the run stops. The limited number of slots holds
    // the producers back when scoring is slower than decoding, which bounds the memory in use.
    Slot popFreeSlot(const IsCanceled& isCanceled) {
        std::unique_lock guard(lock);
        while (true) {
            if (stopsLocked(isCanceled)) return nullptr;
            if (!freeSlots.empty()) {
                Slot slot = std::move(freeSlots.back());
                freeSlots.pop_back();
                return slot;
            }
            cond.wait_for(guard, stateWait);
        }
    }

    void returnFreeSlot(Slot slot) {
        {
            std::lock_guard guard(lock);
            freeSlots.push_back(std::move(slot));
        }
        cond.notify_one();
    }

    void pushReadyBatch(FilledBatch batch) {
        {
            std::lock_guard guard(lock);
            // After an abort no consumer takes a batch, so the rows are dropped and the slot goes
            // straight to the free ones.
            if (aborted) {
                freeSlots.push_back(std::move(batch.slot));
            } else {
                readyBatches.push_back(std::move(batch));
            }
        }
        cond.notify_all();
    }

    // Gives a worker the oldest ready batch, or nothing when the worker should end: on abort or
    // cancel, when the producers are done and the queue is empty, or when the work left is below
    // the worker's minimum. A worker with minimum 0 is not sent away by the last rule.
    std::optional<FilledBatch> popReadyBatch(int minRemaining, const IsCanceled& isCanceled) {
        std::unique_lock guard(lock);
        while (!aborted) {
            if (isCanceled()) {
                aborted = true;
                cond.notify_all();
                return std::nullopt;
            }
            const auto ready = static_cast<std::int64_t>(readyBatches.size());
            std::int64_t backlog = ready;
            if (producersDone) {
                if (ready == 0) return std::nullopt;
            } else {
                // While producers run, the queue alone understates the work left. With 1 batch
                // ready, 3 estimated and a minimum of 4, the backlog is 3 and the worker leaves;
                // with 6 estimated it takes the batch.
                backlog = std::max(ready, remainingBatches);
                if (ready == 0) {
                    if (minRemaining > 0 && backlog < minRemaining) return std::nullopt;
                    cond.wait_for(guard, stateWait);
                    continue;
                }
            }
            if (minRemaining > 0 && backlog < minRemaining) return std::nullopt;
            // Held at 0, since more batches may arrive than were estimated.
            remainingBatches = std::max<std::int64_t>(0, remainingBatches - 1);
            FilledBatch batch = std::move(readyBatches.front());
            readyBatches.pop_front();
            return batch;
        }
        return std::nullopt;
    }

    // Rows of this recording that are already in batches are still scored and counted down, but
    // their detections are dropped and the recording is not released.
    void markDecodeFailed(std::size_t itemIndex, std::exception_ptr error) {
        std::lock_guard guard(lock);
        decodeFailed[itemIndex] = true;
        if (!firstReadError) firstReadError = std::move(error);
    }

    void fail(const ModelPredictionError& error) {
        {
            std::lock_guard guard(lock);
            if (!fatalError) fatalError = error;
            aborted = true;
        }
        cond.notify_all();
    }

    // Books a scored batch row by row and returns the recordings it completed. One batch can hold
    // windows of several recordings, so several can come out at once. They are returned rather
    // than delivered here, because the state lock is still held.
    std::vector<Released> recordBatchResults(const std::vector<WindowMeta>& metas,
                                             const std::vector<std::vector<SpeciesCandidate>>& candidates,
                                             const SpeciesLabels& labels) {
        const auto& species = labels.species();
        std::lock_guard guard(lock);
        std::vector<Released> released;
        for (std::size_t row = 0; row < metas.size(); ++row) {
            const WindowMeta& meta = metas[row];
            const std::size_t item = meta.itemIndex;
            if (row < candidates.size() && !candidates[row].empty() && !decodeFailed[item]) {
                WindowHit hit{meta.start, {}};
                hit.detections.reserve(candidates[row].size());
                for (const SpeciesCandidate& candidate : candidates[row]) {
                    const auto& label = species[static_cast<std::size_t>(candidate.index)];
                    hit.detections.push_back(
                        SpeciesDetection{meta.start, meta.end, label.scientific, label.common, candidate.probability});
                }
                windowHits[item].push_back(std::move(hit));
            }
            --pendingWindows[item];
            // Checked after the hit is stored and the count lowered, since this row may be the
            // recording's last.
            if (auto detections = takeReadyCommitLocked(item)) released.push_back({item, std::move(*detections)});
        }
        return released;
    }

    // Caller holds the lock. The recording's detections, once, when it is
    // decoded to the end and every window of it is scored.
    std::optional<std::vector<SpeciesDetection>> takeReadyCommitLocked(std::size_t item) {
        // Asked both by the producer that finishes decoding and by the consumers after each row.
        // Whichever comes last finds the conditions met, and committed keeps the recording from
        // going out twice.
        if (aborted || !decodeFinished[item] || decodeFailed[item] || pendingWindows[item] > 0 || committed[item])
            return std::nullopt;
        committed[item] = true;
        std::vector<WindowHit> hits = std::move(windowHits[item]);
        windowHits[item].clear();
        // Workers may finish batches in any order, so the windows are put back in time order.
        // Within a window the candidates keep the order they came in.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const WindowHit& a, const WindowHit& b) { return a.start < b.start; });
        std::vector<SpeciesDetection> detections;
        for (WindowHit& hit : hits) {
            for (SpeciesDetection& detection : hit.detections) detections.push_back(std::move(detection));
        }
        return detections;
    }
};

// The one door to the caller's callback: one call at a time, none once the
// run is aborted or cancelled.
class CompletionGate {
public:
    CompletionGate(PipelineState& state, const IsCanceled& isCanceled,
                   const SpeciesPipeline::OnRecordingComplete& callback)
        : state_(state), isCanceled_(isCanceled), callback_(callback) {}

    // Call it without holding the state lock, which is taken again here and cannot be locked twice
    // by one thread. The callback runs outside the state lock, so decoding and scoring go on
    // meanwhile, but a slow callback holds up other deliveries.
    void deliver(std::vector<Released> released) {
        if (released.empty()) return;
        std::lock_guard guard(lock_);
        for (Released& recording : released) {
            bool aborted = false;
            {
                std::lock_guard stateGuard(state_.lock);
                aborted = state_.aborted;
            }
            // Asked again for each recording, so a stop in the middle of the list drops the rest
            // of it.
            if (aborted || isCanceled_()) return;
            callback_(recording.itemIndex, std::move(recording.detections));
        }
    }

private:
    std::mutex lock_;
    PipelineState& state_;
    const IsCanceled& isCanceled_;
    const SpeciesPipeline::OnRecordingComplete& callback_;
};

struct ActiveWindow {
    std::int64_t offset = 0;  // first sample in the decoded chunk
    std::int64_t count = 0;   // at most 96,000
    double start = 0;
    double end = 0;
};

struct BatchInProgress {
    Slot slot;
    std::vector<WindowMeta> metas;
};

// One producer thread's buffers, reused from chunk to chunk and file to file.
struct ProducerContext {
    std::int64_t batchSize = 1;
    int fillThreads = 1;
    WavReadBuffer wavBuffer;
    FloatBuffer floatBuffer;
    // One per fill thread and at least one, so that parallel parts of writeRows do not share
    // working memory.
    std::vector<std::unique_ptr<SpeciesFrontEnd::Scratch>> scratches;
    PipelineState& state;
    const IsCanceled& isCanceled;
    const std::vector<SpeciesPipelineItem>& items;

    ProducerContext(std::int64_t batchSize, int fillThreads, PipelineState& state, const IsCanceled& isCanceled,
                    const std::vector<SpeciesPipelineItem>& items)
        : batchSize(batchSize), fillThreads(fillThreads), state(state), isCanceled(isCanceled), items(items) {
        for (int i = 0; i < std::max(1, fillThreads); ++i)
            scratches.push_back(std::make_unique<SpeciesFrontEnd::Scratch>());
    }
};

enum class ItemOutcome { finished, readFailed, stopped };

// Writes `take` windows, from `cursor` on, into the slot's rows from `baseRow` on. With one fill
// thread or fewer than four windows it stays on the calling thread.
void writeRows(const std::vector<ActiveWindow>& windows, std::size_t cursor, std::int64_t take, std::int64_t baseRow,
               const float* audio, SpeciesBatchSlot& slot, ProducerContext& ctx) {
    auto writeOne = [&](std::int64_t i, SpeciesFrontEnd::Scratch& scratch) {
        const ActiveWindow& window = windows[cursor + static_cast<std::size_t>(i)];
        slot.writeWindow(baseRow + i, audio + window.offset, window.count, scratch);
    };
    if (ctx.fillThreads < 2 || take < 4) {
        for (std::int64_t i = 0; i < take; ++i) writeOne(i, *ctx.scratches[0]);
        return;
    }
    // Cuts the windows into neighbouring ranges that cover each one once: 10 windows in 4 parts
    // give 0-1, 2-4, 5-6 and 7-9.
    const std::int64_t parts = std::min<std::int64_t>(take, ctx.fillThreads);
    tbb::parallel_for(std::int64_t{0}, parts, HandOff::spread([&](std::int64_t part) {
        for (std::int64_t i = part * take / parts; i < (part + 1) * take / parts; ++i)
            writeOne(i, *ctx.scratches[static_cast<std::size_t>(part)]);
    }));
}

// False when the run stops.
bool enqueueWindows(const std::vector<ActiveWindow>& windows, const float* audio, std::size_t itemIndex,
                    ProducerContext& ctx, BatchInProgress& batch) {
    // The batch outlives the call, so the next chunk or recording goes on filling it. With a batch
    // size of 16 and 20 windows, 16 rows go out and 4 stay in a new slot, which leaves room for 12
    // more.
    std::size_t cursor = 0;
    while (cursor < windows.size()) {
        if (ctx.state.stops(ctx.isCanceled)) return false;
        if (!batch.slot) {
            batch.slot = ctx.state.popFreeSlot(ctx.isCanceled);
            if (!batch.slot) return false;
        }
        const auto filled = static_cast<std::int64_t>(batch.metas.size());
        const std::int64_t take =
            std::min(static_cast<std::int64_t>(windows.size() - cursor), ctx.batchSize - filled);
        // The rows must be written before this function returns, because the producer reuses the
        // audio memory for the next chunk.
        writeRows(windows, cursor, take, filled, audio, *batch.slot, ctx);
        {
            // Counted before the batch can be pushed. Otherwise a consumer could score the rows
            // first and take the count below zero.
            std::lock_guard guard(ctx.state.lock);
            ctx.state.pendingWindows[itemIndex] += take;
        }
        for (std::int64_t i = 0; i < take; ++i) {
            const ActiveWindow& window = windows[cursor + static_cast<std::size_t>(i)];
            batch.metas.push_back(WindowMeta{itemIndex, window.start, window.end});
        }
        cursor += static_cast<std::size_t>(take);
        if (static_cast<std::int64_t>(batch.metas.size()) >= ctx.batchSize) {
            ctx.state.pushReadyBatch(FilledBatch{std::move(batch.slot), std::move(batch.metas)});
            // The batch was moved from, so it is reset; the empty slot makes the next round borrow
            // another.
            batch.slot = nullptr;
            batch.metas = {};
            batch.metas.reserve(static_cast<std::size_t>(ctx.batchSize));
        }
    }
    return true;
}

// The 3-s windows of a decoded chunk that starts `chunkStart` seconds in.
void chunkWindows(const float* samples, std::int64_t count, double chunkStart, double duration,
                  std::vector<ActiveWindow>& windows) {
    windows.clear();
    for (std::int64_t offset = 0; offset < count; offset += windowSamples) {
        const std::int64_t length = std::min(count - offset, windowSamples);
        const double seconds = double(length) / pipelineRate;
        if (seconds < SpeciesDetector::shortestWindow) break;  // only the last can be
        // A silent window is left out and not counted as pending. The later ones keep their true
        // times, since these come from the offset.
        if (csimd_is_silent_f32(samples + offset, length, SpeciesPipeline::silenceThreshold)) continue;
        const double start = chunkStart + double(offset) / pipelineRate;
        // The library's duration is an estimate for some formats: a window
        // decoded past it ends where its samples do.
        const double end = std::min(start + SpeciesDetector::windowSeconds, std::max(duration, start + seconds));
        // With an estimated duration of 59 s, a full window from 57 s ends at min(60, max(59, 60))
        // = 60 s.
        windows.push_back(ActiveWindow{offset, length, start, end});
    }
}

// 60 s of a WAV from `start` seconds at 32 kHz into the context's float
// buffer; its sample count, 0 past the end, nothing when unreadable.
std::optional<std::int64_t> wavChunk(const MappedWav& wav, double start, ProducerContext& ctx, const float** samples) {
    constexpr auto nearest = RoundingRule::toNearestOrAwayFromZero;
    // Clamped to the file, so a start past the end leaves no frames and gives 0, which processItem
    // takes as the end of the recording, not as a failure.
    const std::int64_t first = std::clamp<std::int64_t>(AudioTime::frameCount(start, wav.sampleRate, nearest), 0,
                                                        wav.totalFrames);
    const std::int64_t frames = std::min(AudioTime::frameCount(SpeciesPipeline::chunkSeconds, wav.sampleRate, nearest),
                                         wav.totalFrames - first);
    if (frames <= 0) return 0;
    const std::int64_t byteOffset = wav.dataOffset + first * wav.blockAlign;
    // At the pipeline's own rate the samples are decoded straight into the output buffer, without
    // the mono scratch and the resampling.
    if (wav.sampleRate == pipelineRate) {
        float* into = ctx.floatBuffer.pointer(frames);
        if (!wav.decodePCM(byteOffset, frames, into)) return std::nullopt;
        *samples = into;
        return frames;
    }
    float* mono = ctx.wavBuffer.monoScratch(frames);
    if (!wav.decodePCM(byteOffset, frames, mono)) return std::nullopt;
    // 60 s at 44,100 Hz are 2,646,000 frames and become 1,920,000 samples. A single frame at
    // 96,000 Hz would round to 0, so it falls back to 1.
    const double wanted = std::round(double(frames) * pipelineRate / wav.sampleRate);
    const std::int64_t count = std::isnormal(wanted) && wanted > 0
                                   ? std::min(static_cast<std::int64_t>(wanted), MappedWav::maxResampledCount)
                                   : 1;
    float* into = ctx.floatBuffer.pointer(count);
    csimd_resample_sinc_f32(mono, frames, into, count, wav.sampleRate, pipelineRate);
    *samples = into;
    return count;
}

// Decodes one recording chunk by chunk and queues its windows. A file that MappedWav opens is read
// through it, any other through AudioFile. A read failure is noted in the state and ends only this
// recording, while `stopped` ends the whole producer.
ItemOutcome processItem(std::size_t itemIndex, ProducerContext& ctx, std::vector<ActiveWindow>& windows,
                        BatchInProgress& batch) {
    const SpeciesPipelineItem& item = ctx.items[itemIndex];
    std::optional<MappedWav> wav = MappedWav::open(item.url, &ctx.wavBuffer);
    std::unique_ptr<AudioFile> file;
    if (!wav) {
        try {
            file = AudioFile::open(item.url);
        } catch (const AudioFileError&) {
            ctx.state.markDecodeFailed(itemIndex, std::current_exception());
            return ItemOutcome::readFailed;
        }
    }
    // Written this way round so that NaN ends here too. It comes after opening, so an unreadable
    // file counts as failed even without a duration.
    if (!(item.duration > 0)) return ItemOutcome::finished;
    std::vector<float> decoded;
    for (double start = 0;; start += SpeciesPipeline::chunkSeconds) {
        if (ctx.state.stops(ctx.isCanceled)) return ItemOutcome::stopped;
        const float* samples = nullptr;
        std::int64_t count = 0;
        if (wav) {
            const std::optional<std::int64_t> read = wavChunk(*wav, start, ctx, &samples);
            if (!read) {
                ctx.state.markDecodeFailed(itemIndex, std::make_exception_ptr(AudioFileError(
                                                          AudioFileError::Case::read, item.url.string())));
                return ItemOutcome::readFailed;
            }
            count = *read;
        } else {
            try {
                decoded = AudioDecoder::decode(*file, start, SpeciesPipeline::chunkSeconds, pipelineRate);
            } catch (const AudioFileError&) {
                ctx.state.markDecodeFailed(itemIndex, std::current_exception());
                return ItemOutcome::readFailed;
            } catch (const AudioDecodeError&) {
                ctx.state.markDecodeFailed(itemIndex, std::current_exception());
                return ItemOutcome::readFailed;
            }
            samples = decoded.data();
            count = static_cast<std::int64_t>(decoded.size());
        }
        // The samples can run out before the stated duration does; this also ends the loop for an
        // infinite one.
        if (count <= 0) return ItemOutcome::finished;
        chunkWindows(samples, count, start, item.duration, windows);
        if (!enqueueWindows(windows, samples, itemIndex, ctx, batch)) return ItemOutcome::stopped;
        // Saves a decode past the end: at 120 s the chunk from 60 is the last, since 60 + 60 is
        // not below 120.
        if (!(start + SpeciesPipeline::chunkSeconds < item.duration)) return ItemOutcome::finished;
    }
}

// Takes recordings until none is left or the run stops. The batch in progress lives across
// recordings, so short ones share a batch instead of each sending a nearly empty one.
void producerTask(ProducerContext& ctx, CompletionGate& gate) {
    PipelineState& state = ctx.state;
    BatchInProgress batch;
    batch.metas.reserve(static_cast<std::size_t>(ctx.batchSize));
    std::vector<ActiveWindow> windows;
    windows.reserve(activeWindowRoom);
    while (true) {
        std::size_t item = 0;
        {
            std::lock_guard guard(state.lock);
            // Checked and claimed under one lock, so no two producers get the same recording.
            if (state.stopsLocked(ctx.isCanceled) || state.nextItem >= state.itemCount) break;
            item = state.nextItem++;
        }
        switch (processItem(item, ctx, windows, batch)) {
        case ItemOutcome::finished: {
            std::optional<std::vector<SpeciesDetection>> released;
            {
                std::lock_guard guard(state.lock);
                // Set only after the last window was counted, or the recording could go out too
                // early. The release is tried here as well, because the consumers may already have
                // scored everything, or there was no window at all; then an empty list is
                // delivered.
                state.decodeFinished[item] = true;
                released = state.takeReadyCommitLocked(item);
            }
            if (released) gate.deliver({Released{item, std::move(*released)}});
            break;
        }
        case ItemOutcome::readFailed: break;
        case ItemOutcome::stopped:
            if (batch.slot) state.returnFreeSlot(std::move(batch.slot));
            return;
        }
    }
    if (!batch.slot) return;
    if (batch.metas.empty()) {
        state.returnFreeSlot(std::move(batch.slot));
    } else {
        // The last batch may be partly filled; the number of metas tells the consumer how many
        // rows count. After an abort the push only frees the slot.
        state.pushReadyBatch(FilledBatch{std::move(batch.slot), std::move(batch.metas)});
    }
}

// Scores batches until popReadyBatch gives none. A prediction error frees the slot and aborts the
// run for every thread; otherwise the results are booked and the recordings they complete are
// delivered from this thread.
void consumerTask(const SpeciesWorkerModel& worker, PipelineState& state, const IsCanceled& isCanceled,
                  const std::vector<SpeciesPipelineItem>& items, const SpeciesLabels& labels, CompletionGate& gate) {
    const auto speciesCount = static_cast<std::int64_t>(labels.species().size());
    while (std::optional<FilledBatch> batch = state.popReadyBatch(worker.minRemainingBatches, isCanceled)) {
        if (state.stops(isCanceled)) {
            state.returnFreeSlot(std::move(batch->slot));
            return;
        }
        std::vector<std::vector<SpeciesCandidate>> candidates;
        try {
            const ModelPrediction prediction = SpeciesClassifier::predictBatch(*worker.model, *batch->slot);
            std::vector<std::optional<std::vector<std::uint64_t>>> masks;
            masks.reserve(batch->metas.size());
            // A batch can mix recordings from different places, so each row gets the mask of its
            // own recording.
            for (const WindowMeta& meta : batch->metas) masks.push_back(items[meta.itemIndex].allowedMask);
            candidates = SpeciesClassifier::extractCandidates(
                *prediction.find("probabilities"), static_cast<std::int64_t>(batch->metas.size()), masks,
                SpeciesDetector::candidateFloor, SpeciesDetector::perWindowLimit, speciesCount);
        } catch (const ModelPredictionError& error) {
            state.returnFreeSlot(std::move(batch->slot));
            state.fail(error);
            return;
        }
        // Given back before the results are booked, so a producer can refill it while detections
        // are built and the callback runs.
        state.returnFreeSlot(std::move(batch->slot));
        gate.deliver(state.recordBatchResults(batch->metas, candidates, labels));
    }
}

// A thread's boundary: whatever escapes stops the run rather than the process.
template <class Body>
void guarded(PipelineState& state, Body&& body) {
    try {
        body();
    } catch (const std::exception& error) {
        Log::goingPast(Log::models(), "A species listening thread stopped", error);
        // An exception from the caller's callback ends up here too; unless another error came
        // first, run throws it as a ModelPredictionError with the same text.
        state.fail(ModelPredictionError(std::string(pipelineModelName), error.what()));
    }
}

}  // namespace

// Estimates the work from the durations and derives the threads and slots from it. It touches no
// shared state, so the same arguments give the same plan.
SpeciesPipeline::Plan SpeciesPipeline::plan(const std::vector<SpeciesPipelineItem>& items, std::int64_t batchSize,
                                            const std::vector<int>& workerMinimums, int activeCores) {
    const std::int64_t batch = std::max<std::int64_t>(batchSize, 1);
    std::int64_t windows = 0;
    for (const SpeciesPipelineItem& item : items) {
        std::int64_t count = 1;
        if (item.duration > 0 && std::isfinite(item.duration)) {
            // 61 s make 21 windows of 3 s. A recording with no usable duration counts as one
            // window.
            const double estimate = std::ceil(item.duration / SpeciesDetector::windowSeconds);
            count = estimate >= double(maxEstimatedWindows) ? maxEstimatedWindows
                                                            : std::max<std::int64_t>(1, std::int64_t(estimate));
        }
        // Compared before adding, so the sum stops at the cap instead of overflowing.
        windows = count > maxEstimatedWindows - windows ? maxEstimatedWindows : windows + count;
    }
    Plan plan;
    // Rounded up: 21 windows in batches of 16 make 2 batches.
    plan.estimatedBatches = std::max<std::int64_t>(1, windows / batch + (windows % batch != 0 ? 1 : 0));
    for (std::size_t i = 0; i < workerMinimums.size(); ++i) {
        // Workers are tried in their given order, and no more are taken than there are batches.
        // With 5 batches and minimums 0, 4 and 20 the first two are used.
        if (static_cast<std::int64_t>(plan.consumers.size()) >= plan.estimatedBatches) break;
        if (workerMinimums[i] <= plan.estimatedBatches) plan.consumers.push_back(i);
    }
    const int n = activeCores;
    const auto itemCount = static_cast<std::int64_t>(items.size());
    // More than 11 cores give up to 3 producers, 4 to 11 cores give 1 or 2, fewer give 1. There
    // are no more producers than recordings, as one recording is decoded by one thread.
    if (n > 11) {
        plan.producers = static_cast<int>(std::min<std::int64_t>(itemCount, 3));
    } else if (n < 4) {
        plan.producers = 1;
    } else {
        plan.producers = static_cast<int>(std::min<std::int64_t>(n / 4, itemCount));
    }
    plan.producers = std::max(plan.producers, 1);
    const std::int64_t p = plan.producers;
    const auto consumers = static_cast<std::int64_t>(plan.consumers.size());
    // One slot per producer to fill and two per consumer, but no more than the batches need and at
    // least one beyond the producers' own. With 2 producers, 2 consumers and 5 batches: max(3,
    // min(7, 6)) = 6.
    const std::int64_t slots = std::max(p + 1, std::min(plan.estimatedBatches + p, 2 * consumers + p));
    plan.slots = static_cast<int>(std::min<std::int64_t>(slots, SpeciesClassifier::maxBorrowedSlots));
    plan.fillThreads = 1;
    // A lone producer shares out the filling of rows instead: 4 threads from 8 cores on, 3 on 6
    // cores. Several producers fill their own rows alone.
    if (p == 1 && batch > 1) plan.fillThreads = n >= 8 ? 4 : n >= 2 ? n / 2 : 1;
    return plan;
}

// Returns true when the run went to its end and false when it was cancelled. Detections reach the
// caller through the callback, on the pipeline's threads, before this returns; what was delivered
// before an error or a cancel is not taken back.
bool SpeciesPipeline::run(const std::vector<SpeciesPipelineItem>& items, const SpeciesClassifier& classifier,
                          const SpeciesLabels& labels, bool throwReadErrors, const IsCanceled& isCanceled,
                          const OnRecordingComplete& onRecordingComplete, std::optional<int> activeCores) {
    if (items.empty()) return true;
    if (isCanceled()) return false;
    const int cores = activeCores.value_or(BoundedConcurrency::activeProcessorCount());
    const auto* spectrogram = std::get_if<SpeciesInput::Spectrogram>(&classifier.inputMode());
    // Without spectrogram input a batch holds a single window.
    const std::int64_t batchSize = spectrogram ? std::max<std::int64_t>(spectrogram->batchSize, 1) : 1;
    const std::vector<SpeciesWorkerModel> workers = classifier.batchWorkerModels(cores);
    std::vector<int> minimums;
    for (const SpeciesWorkerModel& worker : workers) minimums.push_back(worker.minRemainingBatches);
    const Plan planned = plan(items, batchSize, minimums, cores);

    // The state, the gate and the contexts are used by the threads through references, so they
    // must outlive the joins below.
    PipelineState state(classifier.borrowBatchSlots(planned.slots), items.size(), planned.estimatedBatches);
    CompletionGate gate(state, isCanceled, onRecordingComplete);
    std::vector<std::unique_ptr<ProducerContext>> contexts;
    std::vector<std::thread> consumers;
    std::vector<std::thread> producers;
    std::exception_ptr startFailure;
    try {
        for (const std::size_t index : planned.consumers) {
            const SpeciesWorkerModel& worker = workers[index];
            consumers.emplace_back([&] {
                guarded(state, [&] { consumerTask(worker, state, isCanceled, items, labels, gate); });
            });
        }
        for (int i = 0; i < planned.producers; ++i) {
            contexts.push_back(
                std::make_unique<ProducerContext>(batchSize, planned.fillThreads, state, isCanceled, items));
            // The context is held by pointer, so this reference stays valid when the vector grows.
            ProducerContext& ctx = *contexts.back();
            producers.emplace_back([&] { guarded(state, [&] { producerTask(ctx, gate); }); });
        }
    } catch (const std::system_error&) {
        // No thread to spare: the threads already running are stopped and joined first.
        startFailure = std::current_exception();
    } catch (const std::bad_alloc&) {
        startFailure = std::current_exception();
    }
    if (startFailure) {
        std::lock_guard guard(state.lock);
        // Without this the threads already started would work through all the recordings before
        // the joins below return.
        state.aborted = true;
        state.cond.notify_all();
    }
    // Producers first: only when they have ended is it certain that no batch will follow, and
    // producersDone then lets the consumers empty the queue and leave.
    for (std::thread& thread : producers) thread.join();
    {
        std::lock_guard guard(state.lock);
        state.producersDone = true;
    }
    state.cond.notify_all();
    for (std::thread& thread : consumers) thread.join();

    // The threads have ended, so the state is read without its lock from here on. After an abort
    // batches may still be queued, and their slots go back with the free ones.
    std::vector<Slot> slots = std::move(state.freeSlots);
    for (FilledBatch& batch : state.readyBatches) slots.push_back(std::move(batch.slot));
    classifier.returnBatchSlots(std::move(slots));
    // Thrown only after the joins and the return of the slots. A failed thread start comes before
    // a prediction error, and that before a read error, which did not keep the other recordings
    // from being finished.
    if (startFailure) std::rethrow_exception(startFailure);
    if (state.fatalError) throw *state.fatalError;
    if (throwReadErrors && state.firstReadError) std::rethrow_exception(state.firstReadError);
    // A cancel that arrives at the very end also gives false, even if every recording was
    // delivered.
    return state.aborted ? false : !isCanceled();
}

}  // namespace velk
