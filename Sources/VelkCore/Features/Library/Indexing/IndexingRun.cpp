// The indexing run: pending rows in pages, each page on parallel workers, the
// results streamed to the saver; and the category tags of connected drives,
// applied once everything is saved.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <memory>

#include "VelkCore/Features/Audio/ML/Runtime/ModelDeferredLoadError.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingStreamingSaver.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/LockedBoxes.hpp"
#include "VelkCore/Support/Concurrency/ProgressCoalescer.hpp"
#include "VelkCore/Support/Concurrency/SerialQueue.hpp"
#include "VelkCore/Support/Concurrency/StopCheck.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

namespace {

// Results cross to the saver in groups, progress every few files per worker.
constexpr std::size_t resultsPerHandOver = 4;
constexpr std::int64_t filesPerReport = 8;

// A job with its folder already looked up, so a worker can open the file by name relative to
// `dirFD`. The descriptor comes from processPage's folder cache and must not be used once that
// cache is closed.
struct ResolvedJob {
    IndexJob job;
    int dirFD;  // negative: open by path
    std::string fileName;
};

}  // namespace

// What the workers of one run() call share. Both callbacks are held by reference, so a Run must
// not outlive the arguments of that call. Members are destroyed in reverse order: `saver` goes
// before `saveQueue`, so its destructor can still wait for batches on a living queue.
struct IndexingPipeline::Run {
    Run(const ProgressHandler& onProgress, const std::function<bool()>& isCanceled)
        : onProgress(onProgress), isCanceled(isCanceled) {}

    std::int64_t total = 0;
    const ProgressHandler& onProgress;
    const std::function<bool()>& isCanceled;
    IndexingModelFailure failure;
    ProgressCoalescer coalescer{ProgressCoalescer::minimumInterval};
    std::vector<std::unique_ptr<WorkerContext>> contexts;
    SerialQueue saveQueue{std::string(Log::subsystem) + ".indexing.save"};
    std::unique_ptr<IndexingStreamingSaver> saver;
    // Counts over the whole run and feeds the progress reports, while `processed` below starts
    // again at 0 for each page.
    LockedBox<std::int64_t> reported{0};
    // The current page's work and how many files of it were finished.
    std::unique_ptr<LockedQueue<ResolvedJob>> jobs;
    LockedBox<std::int64_t> processed{0};

    // Reads `saver` without a null check, so run() has to create it before its page loop asks this
    // for the first time. A model failure or save error met by one worker stops the others through
    // here.
    bool shouldStopWorkers() {
        return (isCanceled && isCanceled()) || failure.any() || saver->saveError().has_value();
    }

    void report(const IndexProgress& progress) const {
        if (onProgress) onProgress(progress);
    }

    // Adds and reads the sum under one lock: two workers adding 8 each get 8 and 16, never the
    // same number twice. The coalescer may hold a report back. The failed count is passed as 0,
    // because failures are known only from the saver's totals, which the last report in run()
    // carries.
    void itemsDone(std::int64_t count, const std::string& name) {
        const std::int64_t done = reported.withLock([&](std::int64_t& value) { return value += count; });
        if (coalescer.shouldPublish(ProgressCoalescer::now(), done, total, false)) report({total, done, 0, name});
    }
};

int IndexingPipeline::defaultWorkerCount() { return std::max(BoundedConcurrency::activeProcessorCount(), 2); }

// A batch size below 1 is raised to 1, because run() takes an empty page to mean that nothing is
// left to index.
IndexingPipeline::IndexingPipeline(LibraryStore& store, const EmbeddingProvider& embedder, int workers,
                                   std::int64_t batchSize)
    : store_(store), embedder_(embedder), workers_(workers), batchSize_(std::max<std::int64_t>(batchSize, 1)) {}

std::vector<IndexJob> IndexingPipeline::workOrder(std::vector<IndexJob> page, std::size_t contexts) {
    // With more files than workers the largest start first, so a long file
    // does not finish last on one worker; equal sizes keep id order.
    if (page.size() > contexts) {
        std::stable_sort(page.begin(), page.end(),
                         [](const IndexJob& a, const IndexJob& b) { return a.fileSize > b.fileSize; });
    }
    return page;
}

// Sets up the contexts and the saver, works through the pending rows page by page, then drains the
// saver before it judges the outcome. `complete` says only that the loop ran out of rows;
// `completed` also needs a run without errors or cancelling and an empty pending list.
IndexRunResult IndexingPipeline::run(const ProgressHandler& onProgress, const std::function<bool()>& isCanceled,
                                     const std::function<bool()>& shouldStop) {
    Run run(onProgress, isCanceled);
    run.total = store_.samples().pendingCount();
    run.report({run.total, 0, 0, ""});
    Log::indexing().info("Indexing " + std::to_string(run.total) + " files with " + embedder_.version());
    // The answer is kept so that finishBatch at the end runs only when prepareForBatch did; a run
    // of one file uses neither.
    const bool batchPrepared = run.total >= 2;
    if (batchPrepared) embedder_.prepareForBatch();

    const FrontEndConfig frontEnd = embedder_.frontEnd();
    // A worker count of 0 or less still gives one context. The contexts live for the whole run, so
    // buffers grown on one page serve the next.
    for (int i = 0; i < std::max(workers_, 1); ++i) run.contexts.push_back(std::make_unique<WorkerContext>(frontEnd));
    run.saver = std::make_unique<IndexingStreamingSaver>(store_, run.total, run.saveQueue);

    std::vector<IndexJob> categoryTagJobs;
    std::int64_t cursor = 0;
    bool complete = false;
    while (!run.shouldStopWorkers()) {
        const std::vector<IndexJob> page = store_.samples().pendingJobs(batchSize_, cursor);
        if (page.empty()) {
            complete = true;
            break;
        }
        // Saving lags behind on another thread, so rows of this page may still be pending when the
        // next one is read; the cursor moves past them. It is taken from the page as it was read,
        // since workOrder sorts a copy by size and its last element need not have the highest id.
        cursor = page.back().id;
        for (const IndexJob& job : page) {
            if (job.readsCategoryTag) categoryTagJobs.push_back(job);
        }
        const std::int64_t processed = processPage(run, workOrder(page, run.contexts.size()));
        // A short count means that a worker gave up on a file or left jobs in the queue, so the
        // run ends without being complete.
        if (processed < static_cast<std::int64_t>(page.size())) break;
        if (shouldStop && shouldStop()) break;
        if (run.shouldStopWorkers()) break;
        // A page that is not full is the last one. With a batch size of 1000, 2300 rows end here
        // after pages of 1000, 1000 and 300, while exactly 2000 rows need a third, empty read to
        // end above.
        if (static_cast<std::int64_t>(page.size()) < batchSize_) {
            complete = true;
            break;
        }
    }

    // Has to come before the totals are reported and the pending rows are checked below, because
    // until it returns some results may be neither counted nor written.
    const IndexingStreamingSaver::Totals totals = run.saver->finish(categoryTagJobs);
    run.report({run.total, totals.succeeded + totals.failed, totals.failed, ""});
    const auto runFailure = run.failure.first();
    const auto loadFailure = run.failure.firstLoad();
    const bool canceled = isCanceled && isCanceled();
    // The query is reached only when all the other conditions hold. It starts again from 0, so it
    // also finds pending rows that the cursor had already passed.
    const bool completed = complete && !totals.saveError && !runFailure && !loadFailure && !canceled &&
                           store_.samples().pendingJobs(1, 0).empty();
    if (runFailure) {
        failure_.record(*runFailure);
        Log::indexing().error("The embedding model stopped working; the rest stays pending");
    }
    if (loadFailure) {
        failure_.recordLoad(*loadFailure);
        Log::indexing().error("The embedding model could not be loaded; the rest stays pending");
    }
    Log::indexing().info("Indexed " + std::to_string(totals.succeeded) + " files, " + std::to_string(totals.failed) +
                         " could not be read" + (isCanceled && isCanceled() ? ", stopped early" : ""));
    if (batchPrepared) embedder_.finishBatch();
    return {totals.succeeded, totals.failed, completed, totals.saveError};
}

std::int64_t IndexingPipeline::processPage(Run& run, const std::vector<IndexJob>& page) {
    // One folder descriptor per folder for the page; files open relative to it.
    DirectoryFDCache folders;
    std::vector<ResolvedJob> resolved;
    resolved.reserve(page.size());
    for (const IndexJob& job : page) {
        std::string path = job.url.native();
        // One trailing slash is dropped so that the last part of the path is a name: "/a/b.wav/"
        // becomes "/a/b.wav". The length check keeps "/" itself from becoming empty.
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        auto [dirFD, name] = folders.resolve(path);
        resolved.push_back({job, dirFD, std::move(name)});
    }
    run.jobs = std::make_unique<LockedQueue<ResolvedJob>>(std::move(resolved));
    run.processed.set(0);

    // No more workers than files: 3 files with 8 contexts start 3 loops. Each index below `width`
    // picks its own context, so no two loops share one.
    const int width = static_cast<int>(std::min(page.size(), run.contexts.size()));
    tbb::task_arena arena(width);
    arena.execute([&] {
        // A grain of 1 with the simple partitioner splits the range down to single indices. A task
        // holding two would run its loops one after the other, and the first would empty the queue
        // alone. The call returns when every loop has ended, which makes it right to read
        // `processed` and close the folders afterwards.
        tbb::parallel_for(tbb::blocked_range<int>(0, width, 1),
                          HandOff::spread([&](const tbb::blocked_range<int>& range) {
                              for (int i = range.begin(); i != range.end(); ++i) workerLoop(run, *run.contexts[i]);
                          }),
                          tbb::simple_partitioner());
    });
    const std::int64_t processed = run.processed.get();
    folders.closeAll();
    return processed;
}

// Takes jobs from the page's shared queue until it is empty or the run must stop. Results and
// counts gather in locals and are passed on in small groups, which keeps the shared locks quiet;
// whatever is left goes out after the loop, however it ended.
void IndexingPipeline::workerLoop(Run& run, WorkerContext& context) {
    if (run.shouldStopWorkers()) return;
    const std::function<bool()> stopCheck = [&run] { return run.shouldStopWorkers(); };
    // Asked inside the model's pass too, so a stop does not wait for a whole file.
    const StopCheck asked(&stopCheck);
    std::vector<IndexResult> results;
    std::int64_t sinceReport = 0;
    std::int64_t processed = 0;
    std::string lastName;
    while (const auto next = run.jobs->next()) {
        std::optional<IndexResult> result;
        try {
            result = embedOne(next->job, context.extractor, context.analyzer, embedder_, context, next->dirFD,
                              next->fileName, stopCheck);
        } catch (const ModelDeferredLoadError& error) {
            // The model never came in: this file stays pending and every worker stops.
            run.failure.recordLoad(error.cause());
            // Leaves the loop and not the method, so the results already gathered still reach the
            // saver below.
            break;
        } catch (const std::exception& error) {
            // A model failure: this file stays pending and every worker stops.
            run.failure.record(error.what());
            break;
        }
        if (!result) break;  // stopped inside a long recording; it stays pending
        results.push_back(std::move(*result));
        if (results.size() >= resultsPerHandOver) run.saver->enqueue(std::exchange(results, {}));
        lastName = next->fileName;
        if (++sinceReport == filesPerReport) {
            run.itemsDone(sinceReport, lastName);
            sinceReport = 0;
        }
        // A file that gave a failure result counts as processed too. One that threw or was stopped
        // does not, so the page's sum falls short of its size and run() ends.
        ++processed;
        if (run.shouldStopWorkers()) break;
    }
    if (!results.empty()) run.saver->enqueue(std::move(results));
    // Reports the remainder: a worker that finished 20 files has reported 8 and 8, and adds the
    // last 4 here.
    if (sinceReport > 0) run.itemsDone(sinceReport, lastName);
    run.processed.withLock([&](std::int64_t& value) { value += processed; });
}

// Called by the saver's finish on the save queue, after the last batch was written. Each job adds
// at most one pair, since the search through its chunks ends at the first genre that has text.
void IndexingPipeline::applyCategoryTags(const std::vector<IndexJob>& jobs, LibraryStore& store) {
    constexpr std::uint32_t list = WavChunks::fourCC("LIST");
    std::vector<LibraryCategories::ManualCategory> pairs;
    for (const IndexJob& job : jobs) {
        // Only the small chunks are read: the audio is never touched.
        const auto meta = WavChunks::readMetadataOnly(job.url);
        if (!meta) continue;
        for (const WavChunk& chunk : meta->chunks) {
            if (chunk.tag != list || chunk.size < 4) continue;
            const auto payload = WavChunks::payload(meta->data, chunk);
            // The chunk's declared size and the bytes really there are checked separately before
            // the list type is read. The view is given its length of 4 because those bytes have no
            // terminator.
            if (payload.size() < 4 || std::string_view(reinterpret_cast<const char*>(payload.data()), 4) != "INFO") {
                continue;
            }
            const auto entries = WavChunks::infoEntries(meta->data, chunk);
            const auto genre = std::find_if(entries.begin(), entries.end(),
                                            [](const WavInfoEntry& entry) { return entry.id == "IGNR"; });
            if (genre == entries.end() || genre->text.empty()) continue;
            // Both sides are compared in lower case and the genre without outer spaces, so " FOO "
            // matches a category named "Foo". The pair stores the vocabulary's spelling, not the
            // file's.
            const std::string wanted = UnicodeText::lowercased(UnicodeText::trimmingWhitespaces(genre->text));
            for (const std::string& name : SoundCategories::names()) {
                if (name != SoundCategories::fieldRecording && UnicodeText::lowercased(name) == wanted) {
                    pairs.push_back({job.id, name});
                    break;
                }
            }
            // The first genre decides, named category or not.
            break;
        }
    }
    if (pairs.empty()) return;
    try {
        store.categories().setManualCategories(pairs);
    } catch (const DBError& error) {
        // Unchanged categories are no loss: the next run reads the files again.
        Log::indexing().debug("The files' genre categories were not stored: " + technicalDescription(error));
    }
}

}  // namespace velk
