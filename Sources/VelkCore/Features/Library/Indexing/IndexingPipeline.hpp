#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Library/Indexing/IndexProgress.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

class EmbeddingProvider;
class LibraryStore;

// The outcome of one indexing run.
struct IndexRunResult {
    std::int64_t succeeded = 0;
    std::int64_t failed = 0;
    bool completed = false;
    std::optional<std::string> saveError{};
    bool operator==(const IndexRunResult&) const = default;
};

// The first model failure's text, shared by the workers of a run; set once.
class IndexingModelFailure {
public:
    std::optional<std::string> first() {
        std::lock_guard guard(lock_);
        return first_;
    }
    // Keeps the text unless one is already there.
    void record(const std::string& text) {
        std::lock_guard guard(lock_);
        if (!first_) first_ = text;
    }

    // A model whose load, deferred to its first prediction, failed there.
    std::optional<ModelLoadError> firstLoad() {
        std::lock_guard guard(lock_);
        return firstLoad_;
    }
    void recordLoad(const ModelLoadError& error) {
        std::lock_guard guard(lock_);
        if (!firstLoad_) firstLoad_ = error;
    }
    bool any() {
        std::lock_guard guard(lock_);
        return first_ || firstLoad_;
    }

private:
    std::mutex lock_;
    std::optional<std::string> first_;
    std::optional<ModelLoadError> firstLoad_;
};

// Which way a file was read.
enum class IndexRoad { wav, general, fieldWav, fieldGeneral };

// "wav", "general", "field-wav", "field-general".
std::string_view toString(IndexRoad road);

// One worker's tools and reusable buffers, kept from file to file so indexing
// stops allocating once they are big enough. Never used by two threads at once.
class WorkerContext {
public:
    explicit WorkerContext(const FrontEndConfig& frontEnd) : extractor(frontEnd) {}
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;

    LogMelExtractor extractor;
    DescriptorAnalyzer analyzer;
    WavReadBuffer wavBuffer;
    FloatBuffer decodedScratch;  // decoded mono signal at the model's rate
    FloatBuffer preparedScratch;
    FloatBuffer melScratch;
    FloatBuffer powerScratch;
    // The road the last file took, for diagnostics.
    std::optional<IndexRoad> lastRoad;
};

// Indexes every pending sample of the library: pages of pending rows go to
// parallel workers, each with its own WorkerContext, and their results are
// saved in batches while they work. A model failure, a model that could not
// be loaded, a save error or cancelling leaves the rest pending.
class IndexingPipeline {
public:
    static constexpr std::int64_t defaultPageSize = 1000;
    // The processors this process may use, at least 2.
    static int defaultWorkerCount();

    IndexingPipeline(LibraryStore& store, const EmbeddingProvider& embedder, int workers,
                     std::int64_t batchSize = defaultPageSize);
    IndexingPipeline(const IndexingPipeline&) = delete;
    IndexingPipeline& operator=(const IndexingPipeline&) = delete;

    using ProgressHandler = std::function<void(const IndexProgress&)>;
    // Blocks the calling thread until the run is over. `onProgress` and
    // `isCanceled` are called from worker threads too, possibly at once, and
    // must be quick; `shouldStop` is asked after each whole page, and true
    // ends the run there.
    IndexRunResult run(const ProgressHandler& onProgress, const std::function<bool()>& isCanceled,
                       const std::function<bool()>& shouldStop);
    // The first model failure of any run of this pipeline.
    std::optional<std::string> modelFailure() { return failure_.first(); }
    // The load error of a model brought in at its first prediction that
    // could not be loaded there: the run ended before any file was embedded
    // by it, the files stay pending, and the caller indexes them with the
    // built-in features instead.
    std::optional<ModelLoadError> loadFailure() { return failure_.firstLoad(); }

    // After a run's last save: the category this program wrote into each
    // file's INFO genre, when it names a known category (never "Field
    // recording"), becomes the sample's manual category. Reports nothing.
    static void applyCategoryTags(const std::vector<IndexJob>& jobs, LibraryStore& store);
    // The order a page is worked in by `contexts` workers: by size, largest
    // first, when there are more files than workers; else as given.
    static std::vector<IndexJob> workOrder(std::vector<IndexJob> page, std::size_t contexts);

    // Seconds between the loudness windows that long recordings are cut by.
    static constexpr double envelopeHop = 0.05;

    // One file to one result, never touching the library: WAV files the fast
    // reader opens are decoded from their start in the worker's buffers,
    // every other file through the general reader; field recordings (marked
    // as such, or at least 300 s long and not marked regular) are cut into
    // segments embedded one by one. A file that cannot be indexed gives a
    // failure with the reason. Nothing when `isCanceled` stopped a long
    // recording between segments, or the embedder stopped inside its pass
    // (CancellationError: asked through StopCheck). `fileName` (nothing: from the job's path)
    // is opened relative to `dirFD` when that is 0 or more. Throws only
    // ModelPredictionError.
    static std::optional<IndexResult> embedOne(const IndexJob& job, LogMelExtractor& extractor,
                                               DescriptorAnalyzer& analyzer, const EmbeddingProvider& embedder,
                                               WorkerContext& context, int dirFD,
                                               const std::optional<std::string>& fileName,
                                               const std::function<bool()>& isCanceled);

    // A field recording the fast reader opened, segment by segment. Throws
    // the embedder's errors, and AudioDecodeError::empty when no segment had
    // any sound to embed.
    static std::optional<IndexResult> embedFieldRecordingWav(const IndexJob& job, const MappedWav& wav,
                                                             LogMelExtractor& extractor, DescriptorAnalyzer& analyzer,
                                                             const EmbeddingProvider& embedder,
                                                             WavReadBuffer& wavBuffer,
                                                             const std::function<bool()>& isCanceled);

    // The first `frames` frames of a WAV as mono floats at `rate`, in `into`
    // (resampled with `resampler` through `wavBuffer`'s scratch when the
    // file's rate differs): the signal and its length. Throws AudioFileError
    // when the file was cut short since it was opened.
    static std::pair<const float*, std::int64_t> decodeStart(const MappedWav& wav, std::int64_t frames, double rate,
                                                             WavReadBuffer& wavBuffer, FloatBuffer& into,
                                                             Resampler resampler = Resampler::polyphaseSinc);

    // The part of a path after its last "/"; the whole text when it has none.
    static std::string fileName(std::string_view path);
private:
    struct Run;
    std::int64_t processPage(Run& run, const std::vector<IndexJob>& page);
    void workerLoop(Run& run, WorkerContext& context);

    LibraryStore& store_;
    const EmbeddingProvider& embedder_;
    int workers_;
    std::int64_t batchSize_;
    IndexingModelFailure failure_;
};

}  // namespace velk
